// Pressure-sensitive outline of pen strokes, and the path through it.
import { getStroke } from "perfect-freehand";

export interface PathSink {
  moveTo(x: number, y: number): void;
  quadraticCurveTo(cx: number, cy: number, x: number, y: number): void;
  closePath(): void;
}

/** Outline polygon of a pen stroke; `last` is set for finished strokes. */
export function penOutline(points: readonly number[], width: number, last: boolean): number[][] {
  const input: number[][] = [];
  for (let i = 0; i + 2 < points.length; i += 3) input.push([points[i], points[i + 1], points[i + 2]]);
  return getStroke(input, {
    size: 1.4 * width,
    thinning: 0.45,
    smoothing: 0.55,
    streamline: 0.45,
    simulatePressure: true,
    last,
  });
}

/** Joins outline points (flat x, y pairs) by quadratic curves through the midpoints of successive points, closed. */
export function traceOutline(sink: PathSink, outline: ArrayLike<number>): void {
  const n = outline.length >> 1;
  if (n < 2) return;
  const x = (i: number) => outline[2 * (i % n)];
  const y = (i: number) => outline[2 * (i % n) + 1];
  sink.moveTo((x(0) + x(1)) / 2, (y(0) + y(1)) / 2);
  for (let i = 1; i <= n; i++) sink.quadraticCurveTo(x(i), y(i), (x(i) + x(i + 1)) / 2, (y(i) + y(i + 1)) / 2);
  sink.closePath();
}
