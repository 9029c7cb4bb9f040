import { describe, expect, it } from "vitest";
import type { StrokeItem } from "../doc/types";
import { packInk, strokeCount, unpackStroke } from "./inkJob";

const stroke = (tool: StrokeItem["tool"], color: string, width: number, points: number[]): StrokeItem => ({
  id: `st_${points.length}_${color}`,
  tool,
  color,
  width,
  layer: "base",
  bbox: [0, 0, 1, 1],
  points,
});

describe("packInk", () => {
  const strokes = [
    stroke("pen", "#0f172a", 2.5, [1.25, 2.5, 0.5, 3, 4, 0.75]),
    stroke("highlighter", "#facc15", 6, [10, 20, 0.5]),
    stroke("pen", "#0f172a", 1, []),
    stroke("pen", "#dc2626", 2.5, [5, 6, 1, 7, 8, 0.2, 9, 10, 0.3]),
  ];

  it("gives back each stroke's tool, colour, width and points, in order", () => {
    const job = packInk(7, { width: 300, height: 200 }, [2, -10, -20], [], strokes);
    expect(job).toMatchObject({ job: 7, width: 300, height: 200, transform: [2, -10, -20] });
    expect(strokeCount(job)).toBe(strokes.length);
    strokes.forEach((s, i) => {
      const back = unpackStroke(job, i);
      expect([back.tool, back.color, back.width, Array.from(back.points)]).toEqual([s.tool, s.color, s.width, s.points]);
    });
    expect(job.styles).toHaveLength(3);
  });


  it("keys each stroke value the same in every job, and different values apart", () => {
    const first = packInk(1, { width: 1, height: 1 }, [1, 0, 0], [], strokes);
    const moved = { ...strokes[1], points: [11, 21, 0.5] };
    const second = packInk(2, { width: 1, height: 1 }, [2, 0, 0], [], [strokes[3], moved, strokes[0]]);
    expect([second.keys[0], second.keys[2]]).toEqual([first.keys[3], first.keys[0]]);
    expect(new Set([...first.keys, second.keys[1]]).size).toBe(5);
  });
});
