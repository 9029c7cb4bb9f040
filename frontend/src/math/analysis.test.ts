import { describe, expect, it } from "vitest";
import { analyse, type Analysis } from "./analysis";
import { prepare } from "./prepared";

function analysed(expr: string, a: number, b: number): Analysis {
  const p = prepare(expr);
  if (!p.ok) throw p.error;
  return analyse(p.value, a, b);
}

const near = (found: number[], expected: number[], tolerance = 1e-7) => {
  expect(found).toHaveLength(expected.length);
  found.forEach((v, k) => expect(Math.abs(v - expected[k])).toBeLessThanOrEqual(tolerance));
};

describe("roots", () => {
  it.each([
    ["x^2 - 2x - 3", -6.5, 6.5, [-1, 3]],
    // Double roots have no sign change; close roots lie within one grid step.
    ["(x-1)^2", -6.5, 6.5, [1]],
    ["(x-1)^2(x+2)", -6.5, 6.5, [-2, 1]],
    ["x^3 - 3x + 2", -3, 3, [-2, 1]],
    ["(x - 0.3)^2 - 1e-8", -6.5, 6.5, [0.3 - 1e-4, 0.3 + 1e-4]],
    // Roots on the ends count; a jump through zero is no root.
    ["x^2 - 4", -2, 2, [-2, 2]],
    ["x/|x|", -2, 2, []],
    ["floor(x) - 0.5", -2.5, 2.5, []],
    // Zero on a whole stretch [0; 1): no grid point of it is marked, only the jump onto 0.
    ["floor(x)", -2.5, 2.5, [0]],
    ["(x + |x|)/2 - 1", -2, 2, [1]],
    ["1/x", -6.5, 6.5, []],
    ["tan x", -3, 3, [0]],
    ["sqrt x", -1, 4, [0]],
    ["e^(1/x)", -2, 2, []],
  ])("%s on [%d; %d] has the roots %j", (expr, a, b, roots) => {
    near(analysed(expr, a, b).roots, roots as number[]);
  });
});

describe("breaks", () => {
  it.each([
    // Even-order poles and holes are found whether or not a grid point lands on them.
    ["1/x^2", -6.5, 6.5, [[0, "pole", Infinity, Infinity]]],
    ["1/(x - 0.1234567)^2", -6.5, 6.5, [[0.1234567, "pole", Infinity, Infinity]]],
    ["(x^2 - 1)/(x - 1)", -6.5, 6.5, [[1, "hole", 2, 2]]],
    ["sin(x)/x", -6.5, 6.5, [[0, "hole", 1, 1]]],
    ["(1 - cos x)/x^2", -6.5, 6.5, [[0, "hole", 0.5, 0.5]]],
    ["x/|x|", -2, 2, [[0, "jump", -1, 1]]],
    ["floor(x)", 1.5, 3.5, [[2, "jump", 1, 2], [3, "jump", 2, 3]]],
    ["1/x", -1, 1, [[0, "pole", -Infinity, Infinity]]],
    ["e^(1/x)", -2, 2, [[0, "pole", 0, Infinity]]],
    ["ln x", -1, 3, [[0, "pole", NaN, -Infinity]]],
    ["x ln x", -1, 3, [[0, "edge", NaN, 0]]],
    ["sqrt(x - 1)", -1, 3, [[1, "edge", NaN, 0]]],
    ["sin(1/x)", -1, 1, [[0, "jump", NaN, NaN]]],
  ])("%s on [%d; %d] breaks at %j", (expr, a, b, expected) => {
    const breaks = analysed(expr, a, b).breaks;
    expect(breaks.map((br) => br.kind)).toEqual((expected as unknown[][]).map((e) => e[1]));
    (expected as [number, string, number, number][]).forEach(([x, , left, right], k) => {
      expect(breaks[k].x).toBeCloseTo(x, 9);
      for (const [found, want] of [[breaks[k].left, left], [breaks[k].right, right]]) {
        if (Number.isFinite(want)) expect(found).toBeCloseTo(want, 6);
        else expect(found).toBe(want);
      }
    });
  });

  it("keeps f's value at a domain edge where f is defined", () => {
    const [edge] = analysed("sqrt x", -2, 2).breaks;
    expect(edge).toMatchObject({ x: 0, kind: "edge", defined: true, value: 0 });
  });
});

describe("extrema", () => {
  it.each([
    ["x^2 - 4x", -2, 5, [[2, -4, "min"]]],
    ["|x|", -1, 2, [[0, 0, "min"]]],
    ["cbrt(x^2)", -1, 2, [[0, 0, "min"]]],
    ["|x^2 - 1|", -2, 2, [[-1, 0, "min"], [0, 1, "max"], [1, 0, "min"]]],
    ["x e^(-x)", -1, 5, [[1, Math.exp(-1), "max"]]],
    ["floor(x)", 1.5, 3.5, []],
    ["x^3", -2, 2, []],
    ["1/x^2", -2, 2, []],
    // Zoomed in to millionths: the derivative's step must stay inside the view.
    ["x^3 - 3e-12x", -2e-6, 2e-6, [[-1e-6, 2e-18, "max"], [1e-6, -2e-18, "min"]]],
  ])("%s on [%d; %d] has the extrema %j", (expr, a, b, expected) => {
    const extrema = analysed(expr, a, b).extrema;
    expect(extrema.map((e) => e.kind)).toEqual((expected as unknown[][]).map((e) => e[2]));
    (expected as [number, number][]).forEach(([x, y], k) => {
      expect(Math.abs(extrema[k].x - x)).toBeLessThanOrEqual(1e-7 * Math.max(b - a, Math.abs(x)));
      expect(extrema[k].y).toBeCloseTo(y, 7);
    });
  });
});
