// Which object a tap lands on: among defined, visible objects within 12 screen pixels, points win
// over everything else, then the nearer object, then the earlier one.
import type { Evaluation, LineShape, Pt, Resolved } from "./evaluate";
import { idOf, isHidden, type StoredObject } from "./objects";

const HIT_PIXELS = 12;

export interface Hit {
  id: string;
  shape: Resolved;
}

function distanceToLine(q: Pt, l: LineShape): number {
  const t = Math.min(l.tMax, Math.max(l.tMin, (q.x - l.px) * l.dx + (q.y - l.py) * l.dy));
  return Math.hypot(l.px + t * l.dx - q.x, l.py + t * l.dy - q.y);
}

function distanceToSegment(q: Pt, a: Pt, b: Pt): number {
  const dx = b.x - a.x, dy = b.y - a.y;
  const len2 = dx * dx + dy * dy;
  const t = len2 === 0 ? 0 : Math.max(0, Math.min(1, ((q.x - a.x) * dx + (q.y - a.y) * dy) / len2));
  return Math.hypot(a.x + t * dx - q.x, a.y + t * dy - q.y);
}

function distanceTo(q: Pt, shape: Resolved): number {
  switch (shape.kind) {
    case "point":
      return Math.hypot(q.x - shape.x, q.y - shape.y);
    case "circle":
      return Math.abs(Math.hypot(q.x - shape.cx, q.y - shape.cy) - shape.r);
    case "line":
      return distanceToLine(q, shape);
    case "polygon": {
      const v = shape.points;
      let best = Infinity;
      for (let i = 0; i < v.length; i++) best = Math.min(best, distanceToSegment(q, v[i], v[(i + 1) % v.length]));
      return best;
    }
  }
}

/** The object under board point `q` at `zoom`, or null. */
export function hitTest(objects: readonly StoredObject[], evaluation: Evaluation, q: Pt, zoom: number): Hit | null {
  const tolerance = HIT_PIXELS / zoom;
  let best: { hit: Hit; point: boolean; distance: number } | null = null;
  for (let index = 0; index < objects.length; index++) {
    const shape = evaluation.at[index];
    if (!shape || isHidden(objects[index])) continue;
    const distance = distanceTo(q, shape);
    if (!(distance <= tolerance)) continue;
    const point = shape.kind === "point";
    if (best && ((best.point && !point) || (best.point === point && best.distance <= distance))) continue;
    best = { hit: { id: idOf(objects[index])!, shape }, point, distance };
  }
  return best?.hit ?? null;
}
