import { describe, expect, it } from "vitest";
import { fitOutline } from "./fitCurves";
import { penOutline } from "./outline";

/** Records the fitted path, and samples it densely. */
function fitted(outline: number[], tolerance = 0.1) {
  const calls: string[] = [];
  const curves: number[][] = [];
  let at = [0, 0];
  fitOutline(
    {
      moveTo: (x, y) => {
        calls.push("m");
        at = [x, y];
      },
      bezierCurveTo: (...c) => {
        calls.push("c");
        curves.push([at[0], at[1], ...c]);
        at = [c[4], c[5]];
      },
      closePath: () => calls.push("h"),
    },
    outline,
    tolerance,
  );
  const samples: [number, number][] = [];
  for (const [x0, y0, x1, y1, x2, y2, x3, y3] of curves)
    for (let k = 0; k <= 64; k++) {
      const t = k / 64, s = 1 - t;
      const b = [s * s * s, 3 * s * s * t, 3 * s * t * t, t * t * t];
      samples.push([b[0] * x0 + b[1] * x1 + b[2] * x2 + b[3] * x3, b[0] * y0 + b[1] * y1 + b[2] * y2 + b[3] * y3]);
    }
  return { calls, curves, samples, end: at };
}

const circle = (n: number, r: number) => Array.from({ length: n }, (_, i) => [r * Math.cos((2 * Math.PI * i) / n), r * Math.sin((2 * Math.PI * i) / n)]).flat();
/** Distance from (x, y) to the fitted path, as the polyline through its samples. */
function nearest(samples: [number, number][], x: number, y: number): number {
  let best = Infinity;
  for (let i = 1; i < samples.length; i++) {
    const [ax, ay] = samples[i - 1], [bx, by] = samples[i];
    const dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
    const t = len2 === 0 ? 0 : Math.min(1, Math.max(0, ((x - ax) * dx + (y - ay) * dy) / len2));
    best = Math.min(best, Math.hypot(ax + t * dx - x, ay + t * dy - y));
  }
  return best;
}

describe("curves fitted through an outline", () => {
  it("follows a circle of 200 points with a handful of curves that never leave it", () => {
    const { calls, samples, end } = fitted(circle(200, 20));
    expect(calls[0]).toBe("m");
    expect(calls.at(-1)).toBe("h");
    expect(end).toEqual([20, 0]);
    expect(calls.length - 2).toBeLessThanOrEqual(16);
    for (const [x, y] of samples) expect(Math.abs(Math.hypot(x, y) - 20)).toBeLessThan(0.1);
  });

  it("keeps every point of a pen outline within the tolerance, with far fewer curves than points", () => {
    const points: number[] = [];
    for (let k = 0; k < 100; k++) points.push(100 + 1.8 * k, 200 + 15 * Math.sin(k / 7), 0.5);
    const outline = penOutline(points, 2.5, true).flat();
    const { curves, samples } = fitted(outline);
    expect(curves.length).toBeLessThan(outline.length / 2 / 3);
    for (let i = 0; i < outline.length; i += 2) expect(nearest(samples, outline[i], outline[i + 1])).toBeLessThanOrEqual(0.1);
  });

  it("keeps the corners of a square", () => {
    const side = (x0: number, y0: number, dx: number, dy: number) => Array.from({ length: 10 }, (_, i) => [x0 + dx * i, y0 + dy * i]).flat();
    const square = [...side(0, 0, 1, 0), ...side(10, 0, 0, 1), ...side(10, 10, -1, 0), ...side(0, 10, 0, -1)];
    const { samples } = fitted(square);
    for (const [x, y] of [[0, 0], [10, 0], [10, 10], [0, 10]]) expect(nearest(samples, x, y)).toBeLessThan(0.1);
    // Rounding a corner, the path may pass a little outside the square between its points, not more.
    for (const [x, y] of samples) expect(Math.min(x, y, 10 - x, 10 - y)).toBeGreaterThan(-0.15);
  });

  it.each([
    ["no points", [], []],
    ["one point repeated", [5, 5, 5, 5, 5, 5], []],
    ["two points: there and back", [0, 0, 4, 0, 0, 0], ["m", "c", "c", "h"]],
  ])("%s", (_, outline, calls) => {
    expect(fitted(outline).calls).toEqual(calls);
  });
});
