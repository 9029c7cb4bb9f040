// Evaluation of a construction: one forward pass over the list, each object resolved from the
// objects resolved before it. A reference to a later object, to itself or to a missing one is
// simply not in the map yet, so it leaves the object undefined; there is no recursion to loop.
// Every number of a resolved shape is finite (infinite parameter ends of rays and lines aside).
import { dependencies, idOf, labelOf, type StoredObject } from "./objects";

const EPSILON = 1e-9;
/** Line–line crossings are kept within both parameter ranges widened by this much. */
const RANGE_SLACK = 1e-7;
/** A point this close to a circle (relative to max(1, r)) lies on it for a tangent. */
const ON_CIRCLE = 1e-6;

export interface Pt {
  x: number;
  y: number;
}

export interface PointShape {
  kind: "point";
  x: number;
  y: number;
  label: string;
}

/** A line p + t·d with |d| = 1 and t in [tMin, tMax] (segment: 0…length, ray: 0…∞, line: −∞…∞). */
export interface LineShape {
  kind: "line";
  px: number;
  py: number;
  dx: number;
  dy: number;
  tMin: number;
  tMax: number;
}

export interface CircleShape {
  kind: "circle";
  cx: number;
  cy: number;
  r: number;
}

export interface PolygonShape {
  kind: "polygon";
  points: Pt[];
}

export type Resolved = PointShape | LineShape | CircleShape | PolygonShape;

export interface Evaluation {
  /** The shape of every defined object, by id. */
  byId: ReadonlyMap<string, Resolved>;
  /** Per list position: the shape, or undefined (undefined object, or a later object of a used id). */
  at: readonly (Resolved | undefined)[];
}

const finite = Number.isFinite;

function point(x: number, y: number, label: string): PointShape | undefined {
  return finite(x) && finite(y) ? { kind: "point", x, y, label } : undefined;
}

function line(px: number, py: number, dx: number, dy: number, tMin: number, tMax: number): LineShape | undefined {
  return finite(px) && finite(py) && finite(dx) && finite(dy) && tMin <= tMax ? { kind: "line", px, py, dx, dy, tMin, tMax } : undefined;
}

const numberOf = (v: unknown): number | undefined => (typeof v === "number" && Number.isFinite(v) ? v : undefined);
const whichOf = (o: StoredObject): 0 | 1 | undefined => (o.which === 0 || o.which === 1 ? o.which : undefined);

type Lookup = (ref: unknown) => Resolved | undefined;

function asPoint(shape: Resolved | undefined): PointShape | undefined {
  return shape?.kind === "point" ? shape : undefined;
}

function asLine(shape: Resolved | undefined): LineShape | undefined {
  return shape?.kind === "line" ? shape : undefined;
}

function asCircle(shape: Resolved | undefined): CircleShape | undefined {
  return shape?.kind === "circle" ? shape : undefined;
}

/** The line from a towards b over the kind's range; undefined when a and b are closer than ε. */
function lineThrough(a: Pt, b: Pt, kind: "segment" | "ray" | "line"): LineShape | undefined {
  const length = Math.hypot(b.x - a.x, b.y - a.y);
  if (!(length >= EPSILON) || !finite(length)) return undefined;
  const tMin = kind === "line" ? -Infinity : 0;
  const tMax = kind === "segment" ? length : Infinity;
  return line(a.x, a.y, (b.x - a.x) / length, (b.y - a.y) / length, tMin, tMax);
}

const within = (t: number, s: LineShape) => t >= s.tMin - RANGE_SLACK && t <= s.tMax + RANGE_SLACK;

function lineLine(l1: LineShape, l2: LineShape): (Pt | undefined)[] {
  const cross = l1.dx * l2.dy - l1.dy * l2.dx;
  if (Math.abs(cross) < EPSILON) return [];
  const qx = l2.px - l1.px, qy = l2.py - l1.py;
  const t1 = (qx * l2.dy - qy * l2.dx) / cross;
  const t2 = (qx * l1.dy - qy * l1.dx) / cross;
  if (!within(t1, l1) || !within(t2, l2)) return [];
  return [{ x: l1.px + t1 * l1.dx, y: l1.py + t1 * l1.dy }];
}

/** Both solutions of |p + t·d − c| = r in the order −b − √D, −b + √D, each kept only within the line's range. */
function lineCircle(l: LineShape, c: CircleShape): (Pt | undefined)[] {
  const fx = l.px - c.cx, fy = l.py - c.cy;
  const b = fx * l.dx + fy * l.dy;
  const D = b * b - (fx * fx + fy * fy - c.r * c.r);
  if (D < -EPSILON) return [];
  const root = Math.sqrt(Math.max(0, D));
  return [-b - root, -b + root].map((t) => (within(t, l) ? { x: l.px + t * l.dx, y: l.py + t * l.dy } : undefined));
}

/**
 * The points on the radical line of two circles; the first lies on the left of the direction from
 * the first centre to the second as the board shows it (y downwards), i.e. at the smaller y when
 * that direction points right.
 */
function circleCircle(c1: CircleShape, c2: CircleShape): Pt[] {
  const ux = c2.cx - c1.cx, uy = c2.cy - c1.cy;
  const d = Math.hypot(ux, uy);
  if (d < EPSILON || d > c1.r + c2.r + EPSILON || d < Math.abs(c1.r - c2.r) - EPSILON) return [];
  const a = (d * d + c1.r * c1.r - c2.r * c2.r) / (2 * d);
  const h = Math.sqrt(Math.max(0, c1.r * c1.r - a * a));
  const ex = ux / d, ey = uy / d;
  const mx = c1.cx + a * ex, my = c1.cy + a * ey;
  // (ey, −ex) is the unit vector to the left of (ex, ey) on a y-down board.
  return [
    { x: mx + h * ey, y: my - h * ex },
    { x: mx - h * ey, y: my + h * ex },
  ];
}

/** The intersections of two resolved shapes; an entry may be undefined on its own (line–circle). */
function intersections(s1: Resolved, s2: Resolved): (Pt | undefined)[] {
  if (s1.kind === "line" && s2.kind === "line") return lineLine(s1, s2);
  if (s1.kind === "line" && s2.kind === "circle") return lineCircle(s1, s2);
  if (s1.kind === "circle" && s2.kind === "line") return lineCircle(s2, s1);
  if (s1.kind === "circle" && s2.kind === "circle") return circleCircle(s1, s2);
  return [];
}

/**
 * Tangent points from f to a circle: f itself when it lies on the circle, none inside, else the two
 * points at atan2(f − c) + acos(r / dist) and atan2(f − c) − acos(r / dist).
 */
function tangentPoints(f: Pt, c: CircleShape): Pt[] {
  const dist = Math.hypot(f.x - c.cx, f.y - c.cy);
  if (Math.abs(dist - c.r) <= ON_CIRCLE * Math.max(1, c.r)) return [f];
  if (dist < c.r) return [];
  const base = Math.atan2(f.y - c.cy, f.x - c.cx);
  const spread = Math.acos(c.r / dist);
  return [base + spread, base - spread].map((angle) => ({ x: c.cx + c.r * Math.cos(angle), y: c.cy + c.r * Math.sin(angle) }));
}

/** The full line through f touching the circle at its `which`-th tangent point. */
function tangentLine(f: PointShape, c: CircleShape, which: 0 | 1): LineShape | undefined {
  const touch = tangentPoints(f, c)[which];
  if (!touch) return undefined;
  const tx = touch.x - f.x, ty = touch.y - f.y;
  const length = Math.hypot(tx, ty);
  if (length >= EPSILON) return line(f.x, f.y, tx / length, ty / length, -Infinity, Infinity);
  // f is on the circle: the line perpendicular to the radius.
  const rx = f.x - c.cx, ry = f.y - c.cy;
  const radius = Math.hypot(rx, ry);
  return line(f.x, f.y, -ry / radius, rx / radius, -Infinity, Infinity);
}

/** Resolves one object from the shapes of the objects before it; undefined when it does not evaluate. */
export function resolveObject(o: StoredObject, get: Lookup): Resolved | undefined {
  switch (o.kind) {
    case "point": {
      const x = numberOf(o.x), y = numberOf(o.y);
      return x === undefined || y === undefined ? undefined : point(x, y, labelOf(o) ?? "");
    }
    case "midpoint": {
      const a = asPoint(get(o.a)), b = asPoint(get(o.b));
      return a && b ? point((a.x + b.x) / 2, (a.y + b.y) / 2, labelOf(o) ?? "") : undefined;
    }
    case "intersection": {
      const a = get(o.a), b = get(o.b), which = whichOf(o);
      const found = a && b && which !== undefined ? intersections(a, b)[which] : undefined;
      return found ? point(found.x, found.y, labelOf(o) ?? "") : undefined;
    }
    case "segment":
    case "line":
    case "ray": {
      const a = asPoint(get(o.a)), b = asPoint(get(o.b));
      return a && b ? lineThrough(a, b, o.kind) : undefined;
    }
    case "circle": {
      const c = asPoint(get(o.center)), t = asPoint(get(o.through));
      if (!c || !t) return undefined;
      const r = Math.hypot(t.x - c.x, t.y - c.y);
      return r > EPSILON && finite(r) ? { kind: "circle", cx: c.x, cy: c.y, r } : undefined;
    }
    case "polygon": {
      if (!Array.isArray(o.points) || o.points.length < 3) return undefined;
      const points: Pt[] = [];
      for (const ref of o.points) {
        const v = asPoint(get(ref));
        if (!v) return undefined;
        points.push({ x: v.x, y: v.y });
      }
      return { kind: "polygon", points };
    }
    case "perpendicular":
    case "parallel": {
      const l = asLine(get(o.line)), p = asPoint(get(o.through));
      if (!l || !p) return undefined;
      const [dx, dy] = o.kind === "parallel" ? [l.dx, l.dy] : [-l.dy, l.dx];
      return line(p.x, p.y, dx, dy, -Infinity, Infinity);
    }
    case "tangent": {
      const c = asCircle(get(o.circle)), f = asPoint(get(o.from)), which = whichOf(o);
      return c && f && which !== undefined ? tangentLine(f, c, which) : undefined;
    }
    default:
      return undefined;
  }
}

/** Evaluates the list in order; of two objects with one id the first one counts. */
export function evaluate(objects: readonly StoredObject[]): Evaluation {
  const byId = new Map<string, Resolved>();
  const taken = new Set<string>();
  const get: Lookup = (ref) => (typeof ref === "string" ? byId.get(ref) : undefined);
  const at: (Resolved | undefined)[] = [];
  for (const o of objects) {
    const id = idOf(o);
    const shape = id === undefined || taken.has(id) ? undefined : resolveObject(o, get);
    if (id !== undefined) taken.add(id);
    if (shape) byId.set(id!, shape);
    at.push(shape);
  }
  return { byId, at };
}

/**
 * What it takes to re-evaluate part of a list: each id's first position, and per position the later
 * positions that look up its shape (only an id's first object is ever looked up or defined).
 */
interface Structure {
  first: Map<string, number>;
  users: number[][];
}

function structureOf(objects: readonly StoredObject[]): Structure {
  const first = new Map<string, number>();
  const users: number[][] = objects.map(() => []);
  objects.forEach((o, j) => {
    const id = idOf(o);
    if (id === undefined || first.has(id)) return;
    first.set(id, j);
    for (const ref of dependencies(o)) {
      const k = first.get(ref);
      if (k !== undefined && k < j) users[k].push(j);
    }
  });
  return { first, users };
}

/** Whether `b` replaces `a` without changing what the list's lookups are: same id, kind and references. */
function sameStructure(a: StoredObject, b: StoredObject): boolean {
  if (idOf(a) !== idOf(b) || a.kind !== b.kind) return false;
  const x = dependencies(a), y = dependencies(b);
  return x.length === y.length && x.every((ref, i) => ref === y[i]);
}

/** More changed objects than this and the list is evaluated afresh. */
const MAX_CHANGED = 8;

interface Evaluated {
  objects: readonly StoredObject[];
  evaluation: Evaluation;
  structure?: Structure;
}

/**
 * The evaluation of `objects` from that of `last` when they differ in a few objects of the same
 * structure (a dragged point, a hidden line): only those and what is built on them are resolved
 * again, in list order. Undefined when the lists differ otherwise.
 */
function reevaluate(last: Evaluated, objects: readonly StoredObject[]): Evaluated | undefined {
  if (objects.length !== last.objects.length) return undefined;
  const changed: number[] = [];
  for (let i = 0; i < objects.length; i++) {
    if (objects[i] === last.objects[i]) continue;
    if (changed.length === MAX_CHANGED || !sameStructure(last.objects[i], objects[i])) return undefined;
    changed.push(i);
  }
  const structure = last.structure ?? structureOf(last.objects);
  const { first, users } = structure;
  // Users come later in the list, so one forward pass marks and resolves everything built on a change.
  const dirty = new Uint8Array(objects.length);
  for (const i of changed) if (first.get(idOf(objects[i])!) === i) dirty[i] = 1;
  const byId = new Map(last.evaluation.byId);
  const at = last.evaluation.at.slice();
  let j = changed[0] ?? objects.length;
  // As in a forward pass, an object sees only the shapes of ids first placed before it.
  const get: Lookup = (ref) => {
    const k = typeof ref === "string" ? first.get(ref) : undefined;
    return k !== undefined && k < j ? byId.get(ref as string) : undefined;
  };
  for (; j < objects.length; j++) {
    if (!dirty[j]) continue;
    for (const k of users[j]) dirty[k] = 1;
    const id = idOf(objects[j])!;
    const shape = resolveObject(objects[j], get);
    at[j] = shape;
    if (shape) byId.set(id, shape);
    else byId.delete(id);
  }
  return { objects, evaluation: { byId, at }, structure };
}

const cache = new WeakMap<readonly StoredObject[], Evaluation>();
/** The list evaluated last, from which the next one (the same list a drag step later) is updated. */
let latest: Evaluated | undefined;

/**
 * `evaluate`, once per list value (lists are immutable values); a list that differs from the one
 * evaluated last in a few objects re-resolves only those and what is built on them.
 */
export function evaluated(objects: readonly StoredObject[]): Evaluation {
  let result = cache.get(objects);
  if (!result) {
    latest = (latest && reevaluate(latest, objects)) ?? { objects, evaluation: evaluate(objects) };
    result = latest.evaluation;
    cache.set(objects, result);
  }
  return result;
}
