// Names of construction steps in the object list: the kind and the labels of the points involved,
// "?" for a label that cannot be found, and a note when the object does not evaluate.
import type { Evaluation } from "./evaluate";
import { idOf, labelOf, type StoredObject } from "./objects";
import { NAMES } from "./texts";

/** The label of each id (the first object of an id counts). */
function labelIndex(objects: readonly StoredObject[]): Map<string, string> {
  const labels = new Map<string, string>();
  for (const o of objects) {
    const id = idOf(o);
    const label = labelOf(o);
    if (id !== undefined && !labels.has(id) && label !== undefined) labels.set(id, label);
  }
  return labels;
}

/** The name of one object, without the undefined note. */
function objectName(o: StoredObject, labels: ReadonlyMap<string, string>): string {
  const label = (ref: unknown) => (typeof ref === "string" ? labels.get(ref) : undefined) ?? NAMES.unknownLabel;
  const own = labelOf(o) ?? NAMES.unknownLabel;
  switch (o?.kind) {
    case "point":
    case "midpoint":
    case "intersection":
      return `${NAMES[o.kind]} ${own}`;
    case "segment":
    case "line":
    case "ray":
      return `${NAMES[o.kind]} ${label(o.a)}${label(o.b)}`;
    case "circle":
      return NAMES.circle(label(o.center), label(o.through));
    case "polygon":
      return `${NAMES.polygon} ${(Array.isArray(o.points) ? o.points : []).map(label).join("")}`;
    case "perpendicular":
    case "parallel":
      return NAMES[o.kind] + NAMES.through(label(o.through));
    case "tangent":
      return NAMES.tangent(label(o.from));
    default:
      return NAMES.unknownLabel;
  }
}

/** The list's names in order, each with " (không xác định)" when the object does not evaluate. */
export function objectNames(objects: readonly StoredObject[], evaluation: Evaluation): string[] {
  const labels = labelIndex(objects);
  return objects.map((o, i) => objectName(o, labels) + (evaluation.at[i] ? "" : NAMES.undefinedSuffix));
}
