// Items for the tests of the document and of what is built on it.
import type { StrokeItem } from "./types";

/** A short pen stroke starting at (x, 0). */
export const penStroke = (id: string, x = 0): StrokeItem => ({
  id,
  tool: "pen",
  color: "#0f172a",
  width: 2.5,
  layer: "base",
  bbox: [x, 0, x + 1, 1],
  points: [x, 0, 0.5, x + 1, 1, 0.5],
});
