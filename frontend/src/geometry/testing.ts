// Short builders of construction steps for the geometry tests.
import type { StoredObject } from "./objects";

export const pt = (id: string, x: unknown, y: unknown, label = id): StoredObject => ({ id, kind: "point", x, y, label });
export const two = (kind: string, id: string, a: string, b: string): StoredObject => ({ id, kind, a, b });
export const mid = (id: string, a: string, b: string, label = id): StoredObject => ({ id, kind: "midpoint", a, b, label });
export const cross = (id: string, a: string, b: string, which: unknown, label = id): StoredObject => ({ id, kind: "intersection", a, b, which, label });
export const circle = (id: string, center: string, through: string): StoredObject => ({ id, kind: "circle", center, through });
export const perp = (id: string, line: string, through: string, kind = "perpendicular"): StoredObject => ({ id, kind, line, through });
export const tangent = (id: string, c: string, from: string, which: unknown): StoredObject => ({ id, kind: "tangent", circle: c, from, which });
export const polygon = (id: string, points: unknown[]): StoredObject => ({ id, kind: "polygon", points });

/** Triangle ABC with its sides, the midpoints M of AB and N of AC, the perpendicular bisectors through them, their crossing F and the circle about F through A. */
export function triangle(a: [number, number], b: [number, number], c: [number, number]): StoredObject[] {
  return [
    pt("A", ...a),
    pt("B", ...b),
    pt("C", ...c),
    two("segment", "AB", "A", "B"),
    two("segment", "BC", "B", "C"),
    two("segment", "CA", "C", "A"),
    mid("M", "A", "B"),
    mid("N", "A", "C"),
    perp("pM", "AB", "M"),
    perp("pN", "CA", "N"),
    cross("F", "pM", "pN", 0),
    circle("k", "F", "A"),
  ];
}

/** The same list with point `id` moved. */
export function moved(objects: readonly StoredObject[], id: string, x: number, y: number): StoredObject[] {
  return objects.map((o) => (o.id === id ? { ...o, x, y } : o));
}
