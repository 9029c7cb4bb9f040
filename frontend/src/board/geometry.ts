// Small geometry helpers over flat sample lists (x, y, pressure triples).

export type Box = [number, number, number, number];

export function sampleCount(points: readonly number[]): number {
  return Math.floor(points.length / 3);
}

export function bboxOfSamples(points: readonly number[]): Box {
  const n = sampleCount(points);
  if (n === 0) return [0, 0, 0, 0];
  let minX = Infinity, minY = Infinity, maxX = -Infinity, maxY = -Infinity;
  for (let i = 0; i < n; i++) {
    const x = points[3 * i], y = points[3 * i + 1];
    if (x < minX) minX = x;
    if (x > maxX) maxX = x;
    if (y < minY) minY = y;
    if (y > maxY) maxY = y;
  }
  return [minX, minY, maxX, maxY];
}

/** Box of a flat x, y list. */
export function bboxOfXY(points: readonly number[]): Box {
  let minX = Infinity, minY = Infinity, maxX = -Infinity, maxY = -Infinity;
  for (let i = 0; i + 1 < points.length; i += 2) {
    minX = Math.min(minX, points[i]);
    maxX = Math.max(maxX, points[i]);
    minY = Math.min(minY, points[i + 1]);
    maxY = Math.max(maxY, points[i + 1]);
  }
  return points.length < 2 ? [0, 0, 0, 0] : [minX, minY, maxX, maxY];
}

export function unionBox(a: Box | null, b: Box): Box {
  return a === null ? b : [Math.min(a[0], b[0]), Math.min(a[1], b[1]), Math.max(a[2], b[2]), Math.max(a[3], b[3])];
}

export function boxContains(box: Box, x: number, y: number, pad = 0): boolean {
  return x >= box[0] - pad && x <= box[2] + pad && y >= box[1] - pad && y <= box[3] + pad;
}

export function distToSegment(px: number, py: number, ax: number, ay: number, bx: number, by: number): number {
  const dx = bx - ax, dy = by - ay;
  const len2 = dx * dx + dy * dy;
  const t = len2 === 0 ? 0 : Math.max(0, Math.min(1, ((px - ax) * dx + (py - ay) * dy) / len2));
  return Math.hypot(px - (ax + t * dx), py - (ay + t * dy));
}

/** Distance from a point to the polyline through the samples. */
export function distToSamples(points: readonly number[], px: number, py: number): number {
  const n = sampleCount(points);
  if (n === 1) return Math.hypot(px - points[0], py - points[1]);
  let best = Infinity;
  for (let i = 1; i < n; i++) {
    const d = distToSegment(px, py, points[3 * i - 3], points[3 * i - 2], points[3 * i], points[3 * i + 1]);
    if (d < best) best = d;
  }
  return best;
}

/** Even–odd test of a point against a closed loop given as a flat x, y list. */
export function insideLoop(loop: readonly number[], x: number, y: number): boolean {
  let inside = false;
  const n = loop.length >> 1;
  for (let i = 0, j = n - 1; i < n; j = i++) {
    const xi = loop[2 * i], yi = loop[2 * i + 1], xj = loop[2 * j], yj = loop[2 * j + 1];
    if (yi > y !== yj > y && x < ((xj - xi) * (y - yi)) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

export function pathLength(points: readonly number[]): number {
  let length = 0;
  for (let i = 3; i + 2 < points.length; i += 3) length += Math.hypot(points[i] - points[i - 3], points[i + 1] - points[i - 2]);
  return length;
}
