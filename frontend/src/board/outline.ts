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

/**
 * The outline (flat x, y pairs) with the points dropped that lie within `tolerance` of the line
 * through their neighbours kept (Ramer–Douglas–Peucker). Outlines carry several points per
 * sample; a vector file needs only those that change the shape.
 */
export function simplifyOutline(outline: ArrayLike<number>, tolerance: number): Float32Array {
  const n = outline.length >> 1;
  if (n <= 3) return Float32Array.from(outline);
  const keep = new Uint8Array(n);
  keep[0] = keep[n - 1] = 1;
  const stack = [0, n - 1];
  const t2 = tolerance * tolerance;
  while (stack.length > 0) {
    const last = stack.pop()!, first = stack.pop()!;
    const ax = outline[2 * first], ay = outline[2 * first + 1];
    const dx = outline[2 * last] - ax, dy = outline[2 * last + 1] - ay;
    const len2 = dx * dx + dy * dy;
    let worst = -1, worstD = t2;
    for (let i = first + 1; i < last; i++) {
      const px = outline[2 * i] - ax, py = outline[2 * i + 1] - ay;
      const cross = px * dy - py * dx;
      const d = len2 === 0 ? px * px + py * py : (cross * cross) / len2;
      if (d > worstD) {
        worstD = d;
        worst = i;
      }
    }
    if (worst < 0) continue;
    keep[worst] = 1;
    stack.push(first, worst, worst, last);
  }
  let count = 0;
  for (let i = 0; i < n; i++) count += keep[i];
  const out = new Float32Array(2 * count);
  for (let i = 0, j = 0; i < n; i++) {
    if (!keep[i]) continue;
    out[j++] = outline[2 * i];
    out[j++] = outline[2 * i + 1];
  }
  return out;
}
