import { describe, expect, it } from "vitest";
import { zoomPresets } from "./zoom";

describe("zoomPresets", () => {
  it.each([
    [1, [50, 75, 100, 125, 150, 200]],
    [1.405, [50, 75, 100, 125, 141, 150, 200]],
    [6, [50, 75, 100, 125, 150, 200, 400]],
    [0.1, [25, 50, 75, 100, 125, 150, 200]],
  ])("lists the presets with zoom %s in ascending order", (zoom, expected) => {
    expect(zoomPresets(zoom)).toEqual(expected);
  });
});
