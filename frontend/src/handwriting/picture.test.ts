import { describe, expect, it } from "vitest";
import { pictureLayout } from "./picture";

describe("pictureLayout", () => {
  it.each([
    // [box width, height] → scale, picture size
    ["small writing is enlarged up to 3.5×", 60, 30, 3.5, 462, 357],
    ["a one-line box uses 110 ÷ height", 200, 50, 2.2, 599, 269],
    ["a tall box is bounded by 1500 pixels high", 100, 1000, 1500 / 1072, 241, 1500],
    ["a very wide box is bounded by 2200 wide, 140 high at least", 3000, 50, 2200 / 3072, 2200, 140],
    ["a big box stays at 2×", 400, 300, 2, 944, 744],
    ["a flat line is enlarged, not divided by zero", 100, 0, 3.5, 602, 252],
  ])("%s", (_, w, h, scale, width, height) => {
    const layout = pictureLayout([10, 20, 10 + w, 20 + h]);
    expect(layout.scale).toBeCloseTo(scale, 6);
    expect([layout.width, layout.height]).toEqual([width, height]);
  });
});
