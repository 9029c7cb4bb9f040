// Turns a held pen stroke into a line, ellipse, triangle or rectangle when it looks like one.
import { bboxOfSamples, distToSegment, pathLength, sampleCount } from "./geometry";

export interface Recognised {
  kind: "line" | "ellipse" | "triangle" | "rect";
  points: [number, number, number, number];
}

function simplify(xy: [number, number][], tolerance: number): [number, number][] {
  if (xy.length < 3) return xy;
  const [ax, ay] = xy[0];
  const [bx, by] = xy[xy.length - 1];
  let index = -1, worst = -1;
  for (let i = 1; i < xy.length - 1; i++) {
    const d = distToSegment(xy[i][0], xy[i][1], ax, ay, bx, by);
    if (d > worst) {
      worst = d;
      index = i;
    }
  }
  if (worst <= tolerance) return [xy[0], xy[xy.length - 1]];
  const left = simplify(xy.slice(0, index + 1), tolerance);
  return [...left.slice(0, -1), ...simplify(xy.slice(index), tolerance)];
}

export function recognizeShape(points: readonly number[]): Recognised | null {
  const n = sampleCount(points);
  if (n < 5) return null;
  const box = bboxOfSamples(points);
  const [minX, minY, maxX, maxY] = box;
  const w = maxX - minX, h = maxY - minY;
  const d = Math.hypot(w, h);
  const length = pathLength(points);
  if (d < 24 || length < 24) return null;
  const px = points[0], py = points[1];
  const qx = points[3 * (n - 1)], qy = points[3 * (n - 1) + 1];
  const c = Math.hypot(qx - px, qy - py);

  if (c > 0.78 * d && length / Math.max(1, c) < 1.15) {
    const tolerance = Math.max(12, 0.1 * c);
    let straight = true;
    for (let i = 0; i < n && straight; i++) straight = distToSegment(points[3 * i], points[3 * i + 1], px, py, qx, qy) <= tolerance;
    if (straight) return { kind: "line", points: [px, py, qx, qy] };
  }
  if (c > Math.max(42, 0.28 * d) || w < 18 || h < 18) return null;

  const cx = (minX + maxX) / 2, cy = (minY + maxY) / 2;
  let deviation = 0;
  for (let i = 0; i < n; i++) {
    const ex = (points[3 * i] - cx) / (w / 2), ey = (points[3 * i + 1] - cy) / (h / 2);
    deviation += Math.abs(Math.hypot(ex, ey) - 1);
  }
  if (deviation / n < 0.145) return { kind: "ellipse", points: box };

  const xy: [number, number][] = [];
  for (let i = 0; i < n; i++) xy.push([points[3 * i], points[3 * i + 1]]);
  const corners = simplify(xy, 0.085 * d);
  if (corners.length > 2) {
    const [fx, fy] = corners[0];
    const [lx, ly] = corners[corners.length - 1];
    if (Math.hypot(lx - fx, ly - fy) <= 0.22 * d) corners.pop();
  }
  if (corners.length === 3) return { kind: "triangle", points: box };
  if (corners.length === 4) return { kind: "rect", points: box };
  return null;
}
