// Erasing at one eraser position: whole strokes, partial cuts of strokes, and whole shapes.
import { newId } from "../doc/ids";
import type { BoardPage, ShapeItem, StrokeItem } from "../doc/types";
import { bboxOfSamples, bboxOfXY, boxContains, distToSamples, distToSegment, sampleCount } from "./geometry";

export type EraserMode = "partial" | "stroke";

/** A shape is touched near its segment (lines, arrows) or near the box of its points. */
export function shapeTouched(shape: ShapeItem, x: number, y: number, tolerance: number): boolean {
  const p = shape.points;
  if (shape.kind === "line" || shape.kind === "arrow") return distToSegment(x, y, p[0], p[1], p[2], p[3]) <= tolerance;
  return boxContains(bboxOfXY(p), x, y, tolerance);
}

function strokeTouched(stroke: StrokeItem, x: number, y: number, radius: number): boolean {
  const reach = Math.max(radius, 1.6 * stroke.width);
  return boxContains(stroke.bbox, x, y, reach) && distToSamples(stroke.points, x, y) <= reach;
}

/** Crossing parameters t in (0, 1) of segment A→B with the circle (cx, cy, r). */
function crossings(ax: number, ay: number, bx: number, by: number, cx: number, cy: number, r: number): number[] {
  const dx = bx - ax, dy = by - ay;
  const fx = ax - cx, fy = ay - cy;
  const a = dx * dx + dy * dy;
  if (a === 0) return [];
  const b = 2 * (fx * dx + fy * dy);
  const c = fx * fx + fy * fy - r * r;
  const disc = b * b - 4 * a * c;
  if (disc <= 0) return [];
  const s = Math.sqrt(disc);
  return [(-b - s) / (2 * a), (-b + s) / (2 * a)].filter((t) => t > 0 && t < 1);
}

function makePiece(original: StrokeItem, points: number[]): StrokeItem {
  return { ...original, id: newId("st"), points, bbox: bboxOfSamples(points) };
}

/** Cuts a stroke by the circle; returns null when the circle does not reach it. */
export function cutStroke(stroke: StrokeItem, cx: number, cy: number, radius: number): StrokeItem[] | null {
  const r = radius + stroke.width / 2;
  if (!boxContains(stroke.bbox, cx, cy, r)) return null;
  const p = stroke.points;
  const n = sampleCount(p);
  const inside = (x: number, y: number) => Math.hypot(x - cx, y - cy) < r;
  if (n === 1) return inside(p[0], p[1]) ? [] : null;
  if (distToSamples(p, cx, cy) >= r) return null;

  const runs: number[][] = [];
  let run: number[] | null = null;
  for (let i = 1; i < n; i++) {
    const a = 3 * (i - 1), b = 3 * i;
    const ts = [0, ...crossings(p[a], p[a + 1], p[b], p[b + 1], cx, cy, r), 1];
    for (let k = 1; k < ts.length; k++) {
      const at = (t: number) => [
        p[a] + (p[b] - p[a]) * t,
        p[a + 1] + (p[b + 1] - p[a + 1]) * t,
        p[a + 2] + (p[b + 2] - p[a + 2]) * t,
      ];
      const [mx, my] = at((ts[k - 1] + ts[k]) / 2);
      if (inside(mx, my)) {
        if (run) runs.push(run);
        run = null;
        continue;
      }
      if (!run) run = at(ts[k - 1]);
      run.push(...at(ts[k]));
    }
  }
  if (run) runs.push(run);
  return runs.map((points) => makePiece(stroke, points));
}

/**
 * Erases at one point of the eraser's path. Returns the same board when nothing was touched.
 */
export function eraseAt(board: BoardPage, x: number, y: number, radius: number, mode: EraserMode): BoardPage {
  let changed = false;
  const strokes: StrokeItem[] = [];
  for (const stroke of board.strokes) {
    if (mode === "stroke") {
      if (strokeTouched(stroke, x, y, radius)) changed = true;
      else strokes.push(stroke);
      continue;
    }
    const pieces = cutStroke(stroke, x, y, radius);
    if (pieces === null) strokes.push(stroke);
    else {
      changed = true;
      strokes.push(...pieces);
    }
  }
  const shapes = board.shapes.filter((shape) => !shapeTouched(shape, x, y, radius));
  if (shapes.length !== board.shapes.length) changed = true;
  return changed ? { ...board, strokes, shapes } : board;
}

/** Points along the path from (x0, y0) to (x1, y1) in steps of at most half the radius. */
export function pathSteps(x0: number, y0: number, x1: number, y1: number, radius: number): [number, number][] {
  const steps = Math.max(1, Math.ceil(Math.hypot(x1 - x0, y1 - y0) / (radius / 2)));
  const out: [number, number][] = [];
  for (let i = 1; i <= steps; i++) out.push([x0 + ((x1 - x0) * i) / steps, y0 + ((y1 - y0) * i) / steps]);
  return out;
}
