// Edits of a construction list: adding a step, deleting one with everything built on it, and the
// label of the next point. Lists are values: an edit returns a new list, or the same one.
import { dependencies, idOf, labelOf, type StoredObject } from "./objects";

/** Adds `object` at the end; refused (the same list) when its id is taken or a dependency is missing. */
export function addObject(objects: readonly StoredObject[], object: StoredObject): readonly StoredObject[] {
  const ids = new Set(objects.map(idOf));
  const id = idOf(object);
  if (id === undefined || ids.has(id) || !dependencies(object).every((ref) => ids.has(ref))) return objects;
  return [...objects, object];
}

/** Removes the object and, scanning in order, every object that depends on a removed one. */
export function deleteObject(objects: readonly StoredObject[], id: string): readonly StoredObject[] {
  const removed = new Set([id]);
  const kept = objects.filter((o) => {
    const own = idOf(o);
    if ((own !== undefined && removed.has(own)) || dependencies(o).some((ref) => removed.has(ref))) {
      if (own !== undefined) removed.add(own);
      return false;
    }
    return true;
  });
  return kept.length === objects.length ? objects : kept;
}

const SUBSCRIPT_DIGITS = "₀₁₂₃₄₅₆₇₈₉";

/** The n-th label: A … Z, then A₁ … Z₁, A₂ …, the round written in subscript digits. */
export function labelAt(n: number): string {
  const letter = String.fromCharCode(65 + (n % 26));
  const round = Math.floor(n / 26);
  if (round === 0) return letter;
  return letter + [...String(round)].map((digit) => SUBSCRIPT_DIGITS[Number(digit)]).join("");
}

/** The first label in that order that no object of the list uses. */
export function nextLabel(objects: readonly StoredObject[]): string {
  const used = new Set<string>();
  for (const o of objects) {
    const label = labelOf(o);
    if (label !== undefined) used.add(label);
  }
  // At most `used.size` labels are taken, so this ends by then.
  for (let n = 0; ; n++) {
    const label = labelAt(n);
    if (!used.has(label)) return label;
  }
}
