// Serialisation of the document. The text equals JSON.stringify of the document with
// `updatedAtMs` set to the save time, but the JSON of pages and items is kept per value:
// documents are immutable, so an autosave re-serialises only what changed.
import { ITEM_LISTS } from "./document";
import type { BoardPage, LessonDocument } from "./types";

const jsonOf = new WeakMap<object, string>();
const itemListNames = new Set<string>(ITEM_LISTS);

function memo(value: object, build: () => string): string {
  let text = jsonOf.get(value);
  if (text === undefined) {
    text = build();
    jsonOf.set(value, text);
  }
  return text;
}

function member(key: string, value: unknown, valueJson: (value: unknown) => string): string | null {
  if (value === undefined || typeof value === "function" || typeof value === "symbol") return null;
  return `${JSON.stringify(key)}:${valueJson(value)}`;
}

function objectJson(record: Record<string, unknown>, valueJson: (key: string, value: unknown) => string): string {
  const parts: string[] = [];
  for (const key of Object.keys(record)) {
    const part = member(key, record[key], (value) => valueJson(key, value));
    if (part !== null) parts.push(part);
  }
  return `{${parts.join(",")}}`;
}

function itemJson(item: unknown): string {
  if (typeof item === "object" && item !== null) return memo(item, () => JSON.stringify(item));
  return JSON.stringify(item) ?? "null";
}

function pageJson(page: BoardPage): string {
  return memo(page, () =>
    objectJson(page, (key, value) =>
      itemListNames.has(key) && Array.isArray(value) ? `[${value.map(itemJson).join(",")}]` : JSON.stringify(value),
    ),
  );
}

export function serialiseDocument(doc: LessonDocument, savedAtMs: number): string {
  return objectJson({ ...doc, updatedAtMs: savedAtMs }, (key, value) => {
    if (key === "pages" && Array.isArray(value)) return `[${value.map((page) => pageJson(page as BoardPage)).join(",")}]`;
    if (key === "infiniteBoard" && typeof value === "object" && value !== null) return pageJson(value as BoardPage);
    return JSON.stringify(value);
  });
}

/**
 * Fills the serialisation cache of a document's items a little at a time, so that the first
 * save after opening a large lesson costs no more than later ones. Yields between batches.
 */
export function* warmSerialisation(doc: LessonDocument, batch = 200): Generator<void, void, void> {
  let done = 0;
  for (const page of [...doc.pages, doc.infiniteBoard]) {
    for (const list of ITEM_LISTS) {
      const items: unknown = page[list];
      if (!Array.isArray(items)) continue;
      for (const item of items) {
        itemJson(item);
        if (++done % batch === 0) yield;
      }
    }
  }
}
