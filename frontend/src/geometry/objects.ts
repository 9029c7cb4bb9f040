// The construction steps of a board as this editor writes them, and what each one refers to.
// Stored lists come from files and are read defensively elsewhere: any field may be missing or of
// another type there.
import type { LooseItem } from "../doc/types";

type Common = { id: string; color?: string; hidden?: boolean };

export type GeometryObject =
  | (Common & { kind: "point"; x: number; y: number; label: string })
  | (Common & { kind: "midpoint"; a: string; b: string; label: string })
  | (Common & { kind: "intersection"; a: string; b: string; which: 0 | 1; label: string })
  | (Common & { kind: "segment" | "line" | "ray"; a: string; b: string })
  | (Common & { kind: "circle"; center: string; through: string })
  | (Common & { kind: "polygon"; points: string[] })
  | (Common & { kind: "perpendicular" | "parallel"; line: string; through: string })
  | (Common & { kind: "tangent"; circle: string; from: string; which: 0 | 1 });

/**
 * A construction step as stored. Nothing about it is trusted: a file may hold any value in the
 * list, so every reader goes through the checks below.
 */
export type StoredObject = LooseItem;

const isRecord = (o: unknown): o is Record<string, unknown> => typeof o === "object" && o !== null;

/** The fields holding one referenced id, by kind. */
const REFERENCES: Record<string, readonly string[]> = {
  point: [],
  midpoint: ["a", "b"],
  intersection: ["a", "b"],
  segment: ["a", "b"],
  line: ["a", "b"],
  ray: ["a", "b"],
  circle: ["center", "through"],
  perpendicular: ["line", "through"],
  parallel: ["line", "through"],
  tangent: ["circle", "from"],
};

/** The ids an object is built from (polygon vertices included); values that are not text are skipped. */
export function dependencies(o: StoredObject): string[] {
  const ids: string[] = [];
  if (!isRecord(o)) return ids;
  for (const field of REFERENCES[String(o.kind)] ?? []) if (typeof o[field] === "string") ids.push(o[field] as string);
  if (o.kind === "polygon" && Array.isArray(o.points)) for (const v of o.points) if (typeof v === "string") ids.push(v);
  return ids;
}

/** The object's id when it is usable as one. */
export function idOf(o: StoredObject): string | undefined {
  return isRecord(o) && typeof o.id === "string" && o.id !== "" ? o.id : undefined;
}

export function isHidden(o: StoredObject): boolean {
  return isRecord(o) && o.hidden === true;
}

/** The object's label when it has one. */
export function labelOf(o: StoredObject): string | undefined {
  return isRecord(o) && typeof o.label === "string" ? o.label : undefined;
}
