import { describe, expect, it } from "vitest";
import { simplifyOutline } from "./outline";

describe("outline thinning for vector files", () => {
  it.each([
    ["points on a straight edge", [0, 0, 1, 0.01, 2, 0, 3, 0.01, 4, 0], 0.1, [0, 0, 4, 0]],
    ["a corner beyond the tolerance", [0, 0, 2, 0, 2, 2], 0.1, [0, 0, 2, 0, 2, 2]],
    ["a bump just within it", [0, 0, 1, 0.09, 2, 0, 3, 0], 0.1, [0, 0, 3, 0]],
    ["a bump just past it", [0, 0, 1, 0.11, 2, 0, 3, 0], 0.1, [0, 0, 1, 0.11, 3, 0]],
    ["three points or fewer, kept whole", [0, 0, 1, 0, 2, 0], 0.1, [0, 0, 1, 0, 2, 0]],
  ])("%s", (_, outline, tolerance, kept) => {
    expect(Array.from(simplifyOutline(outline, tolerance), (v) => Math.round(v * 100) / 100)).toEqual(kept);
  });
});
