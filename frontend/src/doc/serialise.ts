// Serialisation of the document for saving. The text equals JSON.stringify of the document with
// `updatedAtMs` set to the save time. It travels as a JSON string inside the save's arguments, so
// it is produced already escaped for that string, as Blob parts. Documents are immutable values:
// the escaped text of unchanged pages and of runs of items is kept as Blobs and reused, so a save
// after an edit encodes only what changed, and the whole text is never copied on the main thread
// (a Blob made of Blobs refers to them).
import { EscapedText } from "../shell/encodedArgs";
import { ITEM_LISTS } from "./document";
import type { BoardPage, LessonDocument } from "./types";

/**
 * A run of items, or of runs of the level below, kept as its escaped JSON with a comma after
 * each element. The last run of a list is never kept: it has no final comma, and it is the run
 * an appended item changes.
 */
interface Run {
  readonly elements: readonly unknown[];
  readonly blob: Blob;
  /** Boundary strength of the last item: a run of level k ends after an item stronger than k. */
  readonly strength: number;
}

/**
 * A leaf run holds about 2^LEAF_BITS items and a run above about 2^UPPER_BITS runs. Boundaries
 * come from the items' ids, not from positions, so an insertion or removal changes only the runs
 * around it. Runs above are small because a Blob costs the main thread for each part it refers to.
 */
const LEAF_BITS = 5;
const UPPER_BITS = 3;
const LEAF_FANOUT = 1 << LEAF_BITS;
const UPPER_FANOUT = 1 << UPPER_BITS;
/** Runs longer than four times the fanout are cut, for lists whose ids make no boundaries. */
const maxRun = (level: number) => 4 * (level === 0 ? LEAF_FANOUT : UPPER_FANOUT);

const itemListNames = new Set<string>(ITEM_LISTS);
const runs = new WeakMap<object, Run>();
/** By its first part: a list's kept runs joined, which appends at its end leave unchanged. */
const heads = new WeakMap<Blob, { blobs: readonly Blob[]; blob: Blob }>();
/** A page's parts the first time it is saved; a Blob of them once it is saved again unchanged. */
const pageParts = new WeakMap<BoardPage, BlobPart[] | Blob>();

/** `text` as the content of a JSON string. */
const escape = (text: string) => JSON.stringify(text).slice(1, -1);
const itemText = (item: unknown) => escape(JSON.stringify(item) ?? "null");
const isObject = (value: unknown): value is object => typeof value === "object" && value !== null;

/** How many levels of runs end after this item: 1 item in 32 ends a leaf run, 1 in 256 a run above it, and so on. */
function strengthOf(item: unknown): number {
  const id = isObject(item) ? (item as { id?: unknown }).id : undefined;
  if (typeof id !== "string") return 0;
  let h = 0x811c9dc5;
  for (let i = 0; i < id.length; i++) h = Math.imul(h ^ id.charCodeAt(i), 0x01000193);
  h = Math.imul(h ^ (h >>> 16), 0x85ebca6b);
  h = Math.imul(h ^ (h >>> 13), 0xc2b2ae35);
  h ^= h >>> 16;
  if ((h & (LEAF_FANOUT - 1)) !== 0) return 0;
  h >>>= LEAF_BITS;
  let strength = 1;
  for (; strength < 8 && (h & (UPPER_FANOUT - 1)) === 0; strength++) h >>>= UPPER_BITS;
  return strength;
}

/** The run kept for `elements` from `at`, when its elements are still exactly those and it is not last. */
function keptRun(elements: readonly unknown[], at: number, lastAllowed: boolean): Run | undefined {
  const first = elements[at];
  const run = isObject(first) ? runs.get(first) : undefined;
  if (!run) return undefined;
  const end = at + run.elements.length;
  if (end > elements.length || (end === elements.length && !lastAllowed)) return undefined;
  for (let k = 0; k < run.elements.length; k++) if (elements[at + k] !== run.elements[k]) return undefined;
  return run;
}

/** Where the run of `level` starting at `at` ends, after a boundary or at the cap; -1 when the elements run out first. */
function runEnd(elements: readonly unknown[], at: number, level: number): number {
  const cap = at + maxRun(level);
  for (let i = at; i < elements.length; i++) {
    const strength = level === 0 ? strengthOf(elements[i]) : (elements[i] as Run).strength;
    if (strength > level || i + 1 === cap) return i + 1;
  }
  return -1;
}

function keepRun(elements: readonly unknown[], level: number): Run {
  const blob = new Blob(level === 0 ? [elements.map((item) => `${itemText(item)},`).join("")] : elements.map((run) => (run as Run).blob));
  const last = elements[elements.length - 1];
  const run: Run = { elements, blob, strength: level === 0 ? strengthOf(last) : (last as Run).strength };
  if (isObject(elements[0])) runs.set(elements[0], run);
  return run;
}

/**
 * Splits `elements` into kept runs of `level` and the elements after the last of them. At level 0
 * the list's last run is never kept; above, the elements are followed by the lower levels' rest,
 * so a run may end with them. Yields after each newly kept run.
 */
function* runsOf(elements: readonly unknown[], level: number): Generator<void, { kept: Run[]; rest: readonly unknown[] }, void> {
  const kept: Run[] = [];
  let at = 0;
  while (at < elements.length) {
    let run = keptRun(elements, at, level > 0);
    if (!run) {
      const end = runEnd(elements, at, level);
      if (end < 0 || (level === 0 && end === elements.length)) break;
      run = keepRun(elements.slice(at, end), level);
      yield;
    }
    kept.push(run);
    at += run.elements.length;
  }
  return { kept, rest: elements.slice(at) };
}

/** An item list as parts: kept runs of runs until at most UPPER_FANOUT remain, then the rest. */
function* listParts(items: readonly unknown[]): Generator<void, BlobPart[], void> {
  if (items.length === 0) return ["[]"];
  let { kept, rest } = yield* runsOf(items, 0);
  const last = rest.map(itemText).join(",");
  let rests: Blob[] = [];
  for (let level = 1; kept.length > UPPER_FANOUT; level++) {
    const upper = yield* runsOf(kept, level);
    rests = [...upper.rest.map((run) => (run as Run).blob), ...rests];
    kept = upper.kept;
  }
  const head = [...kept.map((run) => run.blob), ...rests];
  return head.length === 0 ? ["[", last, "]"] : ["[", headBlob(head), last, "]"];
}

/** The kept runs before a list's last run as one Blob, made again only when they change. */
function headBlob(blobs: Blob[]): Blob {
  const known = heads.get(blobs[0]);
  if (known && known.blobs.length === blobs.length && known.blobs.every((blob, i) => blob === blobs[i])) return known.blob;
  const blob = new Blob(blobs);
  heads.set(blobs[0], { blobs, blob });
  return blob;
}

type MemberParts = (key: string, value: unknown) => Generator<void, BlobPart[], void> | null;

/** An object's members in order, as JSON.stringify writes them; `special` may supply a member's value. */
function* objectParts(record: Record<string, unknown>, special: MemberParts): Generator<void, BlobPart[], void> {
  const parts: BlobPart[] = [];
  for (const key of Object.keys(record)) {
    const value = record[key];
    const own = special(key, value);
    const json = own ? null : JSON.stringify(value);
    if (json === undefined) continue;
    parts.push(escape(`${parts.length === 0 ? "{" : ","}${JSON.stringify(key)}:`));
    if (own) parts.push(...(yield* own));
    else parts.push(escape(json as string));
  }
  parts.push(parts.length === 0 ? "{}" : "}");
  return parts;
}

function* pagePart(page: BoardPage): Generator<void, BlobPart[], void> {
  const known = pageParts.get(page);
  if (known instanceof Blob) return [known];
  if (known) {
    const blob = new Blob(known);
    pageParts.set(page, blob);
    return [blob];
  }
  const parts = yield* objectParts(page, (key, value) => (itemListNames.has(key) && Array.isArray(value) ? listParts(value) : null));
  pageParts.set(page, parts);
  return parts;
}

function* pagesParts(pages: readonly BoardPage[]): Generator<void, BlobPart[], void> {
  const parts: BlobPart[] = ["["];
  for (const [i, page] of pages.entries()) {
    if (i > 0) parts.push(",");
    parts.push(...(yield* pagePart(page)));
  }
  parts.push("]");
  return parts;
}

function* documentParts(doc: LessonDocument, savedAtMs: number): Generator<void, BlobPart[], void> {
  return yield* objectParts({ ...doc, updatedAtMs: savedAtMs }, (key, value) => {
    if (key === "pages" && Array.isArray(value)) return pagesParts(value as BoardPage[]);
    if (key === "infiniteBoard" && isObject(value) && !Array.isArray(value)) return pagePart(value as BoardPage);
    return null;
  });
}

/** The document's text as saved at `savedAtMs`, escaped for a JSON string, built a run of items per step. */
export function* escapedDocumentSteps(doc: LessonDocument, savedAtMs: number): Generator<void, EscapedText, void> {
  return new EscapedText(yield* documentParts(doc, savedAtMs));
}

/** The document's text as saved at `savedAtMs`, escaped for a JSON string. */
export function escapedDocument(doc: LessonDocument, savedAtMs: number): EscapedText {
  const job = escapedDocumentSteps(doc, savedAtMs);
  for (;;) {
    const step = job.next();
    if (step.done) return step.value;
  }
}

/**
 * Encodes a document's pages and items a little at a time, so that the first save after opening
 * a large lesson costs no more than later ones. Yields after each newly kept run of items.
 */
export function* warmSerialisation(doc: LessonDocument): Generator<void, void, void> {
  yield* documentParts(doc, doc.updatedAtMs);
}
