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

/** Joins outline points by quadratic curves through the midpoints of successive points, closed. */
export function traceOutline(sink: PathSink, outline: readonly number[][]): void {
  const n = outline.length;
  if (n < 2) return;
  sink.moveTo((outline[0][0] + outline[1][0]) / 2, (outline[0][1] + outline[1][1]) / 2);
  for (let i = 1; i <= n; i++) {
    const p = outline[i % n];
    const q = outline[(i + 1) % n];
    sink.quadraticCurveTo(p[0], p[1], (p[0] + q[0]) / 2, (p[1] + q[1]) / 2);
  }
  sink.closePath();
}
