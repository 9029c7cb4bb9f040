// Serialisation of the document for saving. The text equals JSON.stringify of the document with
// `updatedAtMs` set to the save time. It travels as a JSON string inside the save's arguments, so
// it is produced already escaped for that string, as Blob parts. Documents are immutable values:
// the escaped text of each page and of runs of items is kept as a Blob and reused, so a save
// after an edit encodes only what changed, and the whole text is never copied on the main thread
// (a Blob made of Blobs refers to them).
import { EscapedText } from "../shell/encodedArgs";
import { ITEM_LISTS } from "./document";
import type { BoardPage, LessonDocument } from "./types";

/** A run of items, or of runs of the level below, kept as its escaped JSON joined by commas. */
interface Run {
  readonly elements: readonly unknown[];
  readonly blob: Blob;
  /** Boundary strength of the last item: a run of level k ends after an item stronger than k. */
  readonly strength: number;
  /** Whether the run ended at a boundary or at the length cap rather than at the end of its list. */
  readonly closed: boolean;
}

/** Runs hold about 2^FANOUT_BITS elements: boundaries come from the items' ids, not positions,
 * so an insertion or removal changes only the runs around it. */
const FANOUT_BITS = 5;
const FANOUT = 1 << FANOUT_BITS;
const MAX_RUN = 4 * FANOUT;

const itemListNames = new Set<string>(ITEM_LISTS);
const runs = new WeakMap<object, Run>();
const pageBlobs = new WeakMap<BoardPage, Blob>();

/** `text` as the content of a JSON string. */
const escape = (text: string) => JSON.stringify(text).slice(1, -1);

/** How many low FANOUT_BITS-bit groups of the id's hash are zero: 1 in 32 items end a leaf run, 1 in 1024 a run above. */
function strengthOf(item: unknown): number {
  const id = typeof item === "object" && item !== null ? (item as { id?: unknown }).id : undefined;
  if (typeof id !== "string") return 0;
  let h = 0x811c9dc5;
  for (let i = 0; i < id.length; i++) h = Math.imul(h ^ id.charCodeAt(i), 0x01000193);
  h = Math.imul(h ^ (h >>> 16), 0x85ebca6b);
  h = Math.imul(h ^ (h >>> 13), 0xc2b2ae35);
  h ^= h >>> 16;
  let strength = 0;
  for (; strength < 6 && (h & (FANOUT - 1)) === 0; strength++) h >>>= FANOUT_BITS;
  return strength;
}

const isObject = (value: unknown): value is object => typeof value === "object" && value !== null;

/** The run kept for `elements` from `at`, when its elements are still exactly those. */
function keptRun(elements: readonly unknown[], at: number): Run | undefined {
  const first = elements[at];
  const run = isObject(first) ? runs.get(first) : undefined;
  if (!run) return undefined;
  const end = at + run.elements.length;
  // An open run (cut by the end of its list) is reused only at the end: the list grew otherwise.
  if (end > elements.length || (!run.closed && end !== elements.length)) return undefined;
  for (let k = 0; k < run.elements.length; k++) if (elements[at + k] !== run.elements[k]) return undefined;
  return run;
}

function newRun(elements: readonly unknown[], at: number, level: number): Run {
  const texts: string[] = [];
  const parts: BlobPart[] = [];
  let end = at;
  let strength = 0;
  while (end < elements.length && end - at < MAX_RUN) {
    const element = elements[end++];
    if (level === 0) {
      texts.push(escape(JSON.stringify(element) ?? "null"));
      strength = strengthOf(element);
    } else {
      if (parts.length > 0) parts.push(",");
      parts.push((element as Run).blob);
      strength = (element as Run).strength;
    }
    if (strength > level) break;
  }
  const run: Run = {
    elements: elements.slice(at, end),
    blob: new Blob(level === 0 ? [texts.join(",")] : parts),
    strength,
    closed: strength > level || end - at === MAX_RUN,
  };
  const first = elements[at];
  if (isObject(first)) runs.set(first, run);
  return run;
}

/** Covers `elements` with runs of `level`, reusing kept ones; yields after each new run. */
function* runsOf(elements: readonly unknown[], level: number): Generator<void, Run[], void> {
  const out: Run[] = [];
  for (let at = 0; at < elements.length; ) {
    let run = keptRun(elements, at);
    if (!run) {
      run = newRun(elements, at, level);
      yield;
    }
    out.push(run);
    at += run.elements.length;
  }
  return out;
}

/** An item list as parts: runs of runs until at most FANOUT remain. */
function* listParts(items: readonly unknown[]): Generator<void, BlobPart[], void> {
  if (items.length === 0) return ["[]"];
  let nodes: readonly unknown[] = items;
  let level = 0;
  do nodes = yield* runsOf(nodes, level++);
  while (nodes.length > FANOUT);
  return bracketed(nodes.map((run) => (run as Run).blob));
}

/** `[a,b,…]` of JSON parts. */
function bracketed(values: readonly BlobPart[]): BlobPart[] {
  const parts: BlobPart[] = ["["];
  values.forEach((value, i) => (i === 0 ? parts.push(value) : parts.push(",", value)));
  parts.push("]");
  return parts;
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

function* pageBlob(page: BoardPage): Generator<void, Blob, void> {
  let blob = pageBlobs.get(page);
  if (!blob) {
    blob = new Blob(yield* objectParts(page, (key, value) => (itemListNames.has(key) && Array.isArray(value) ? listParts(value) : null)));
    pageBlobs.set(page, blob);
  }
  return blob;
}

function* pagesParts(pages: readonly BoardPage[]): Generator<void, BlobPart[], void> {
  const blobs: Blob[] = [];
  for (const page of pages) blobs.push(yield* pageBlob(page));
  return bracketed(blobs);
}

function* pageParts(page: BoardPage): Generator<void, BlobPart[], void> {
  return [yield* pageBlob(page)];
}

function* documentParts(doc: LessonDocument, savedAtMs: number): Generator<void, BlobPart[], void> {
  return yield* objectParts({ ...doc, updatedAtMs: savedAtMs }, (key, value) => {
    if (key === "pages" && Array.isArray(value)) return pagesParts(value as BoardPage[]);
    if (key === "infiniteBoard" && isObject(value) && !Array.isArray(value)) return pageParts(value as BoardPage);
    return null;
  });
}

/** The document's text as saved at `savedAtMs`, escaped for a JSON string. */
export function escapedDocument(doc: LessonDocument, savedAtMs: number): EscapedText {
  const job = documentParts(doc, savedAtMs);
  for (;;) {
    const step = job.next();
    if (step.done) return new EscapedText(step.value);
  }
}

/**
 * Encodes a document's pages and items a little at a time, so that the first save after opening
 * a large lesson costs no more than later ones. Yields after each newly encoded run of items.
 */
export function* warmSerialisation(doc: LessonDocument): Generator<void, void, void> {
  yield* documentParts(doc, doc.updatedAtMs);
}
