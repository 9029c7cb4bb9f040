// Pure operations on the lesson document: create, load with normalisation, serialise, and
// edits of the current board. Each edit returns a new value, or the same one when nothing changed.
import { AppError, DEFAULT_MESSAGES } from "../shell/appError";
import { DEFAULT_PICKER, DEFAULT_TIMER, emptyStemTools, normalisePicker, normaliseStemTools, normaliseTimer } from "./classroom";
import { newId } from "./ids";
import type {
  BoardPage,
  ItemListName,
  ItemOf,
  LessonDocument,
  TextItem,
} from "./types";

export const DEFAULT_TITLE = "Sổ chưa đặt tên";
export const INFINITE_BOARD_NAME = "Bảng vô hạn";
export const INFINITE_BOARD_PAPER = "dots_5mm";
export const PAGE_WIDTH = 1280;
export const PAGE_HEIGHT = 820;

export const ITEM_LISTS: readonly ItemListName[] = [
  "strokes",
  "shapes",
  "texts",
  "beautifiedItems",
  "images",
  "threeDItems",
  "webVideos",
  "geometry",
  "graphs",
  "varTables",
  "calculators",
];

function loadError(code: "E_CORRUPT" | "E_VERSION"): AppError {
  return new AppError(code, DEFAULT_MESSAGES[code]);
}


export function newBoard(name: string, paper: string, prefix = "pg"): BoardPage {
  return {
    id: newId(prefix),
    name,
    width: PAGE_WIDTH,
    height: PAGE_HEIGHT,
    paper,
    backgroundAsset: null,
    strokes: [],
    shapes: [],
    texts: [],
    beautifiedItems: [],
    images: [],
    threeDItems: [],
    webVideos: [],
    geometry: [],
    graphs: [],
    varTables: [],
    calculators: [],
  };
}

export function newTextItem(x: number, y: number, width: number, text: string, color: string, fontSize: number): TextItem {
  return { id: newId("tx"), x, y, width, text, color, fontSize };
}

export function createDocument(
  id: string,
  title: string,
  paper: string,
  now: number,
  coverId?: string,
): LessonDocument {
  const doc: LessonDocument = {
    schemaVersion: 2,
    id,
    title,
    mode: "paged",
    activePageIndex: 0,
    updatedAtMs: now,
    pages: [newBoard("Trang 1", paper)],
    infiniteBoard: newBoard(INFINITE_BOARD_NAME, INFINITE_BOARD_PAPER),
    stemTools: emptyStemTools(),
    classroomTimer: { ...DEFAULT_TIMER },
    classroomPicker: { ...DEFAULT_PICKER },
  };
  if (coverId !== undefined) doc.coverId = coverId;
  return doc;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

const MISSING_DEFAULTS = { name: "Trang", width: PAGE_WIDTH, height: PAGE_HEIGHT, paper: "white", backgroundAsset: null };
// Lists that older documents may lack; any non-array value of the later four is also replaced.
const LISTS_IF_MISSING: readonly ItemListName[] = ["strokes", "shapes", "texts", "beautifiedItems", "images", "threeDItems", "webVideos"];
const LISTS_IF_NOT_ARRAY: readonly ItemListName[] = ["geometry", "graphs", "varTables", "calculators"];

function normalisePage(raw: unknown): BoardPage {
  const page: Record<string, unknown> = isObject(raw) ? { ...raw } : {};
  for (const [key, value] of Object.entries(MISSING_DEFAULTS)) if (page[key] === undefined) page[key] = value;
  for (const key of LISTS_IF_MISSING) if (page[key] === undefined) page[key] = [];
  for (const key of LISTS_IF_NOT_ARRAY) if (!Array.isArray(page[key])) page[key] = [];
  return page as BoardPage;
}

function clampIndex(index: unknown, count: number): number {
  const n = typeof index === "number" && Number.isFinite(index) ? Math.trunc(index) : 0;
  return Math.min(Math.max(n, 0), count - 1);
}

/** Parses and normalises a lesson document; throws an `AppError` for broken or newer ones. */
export function parseDocument(text: string): LessonDocument {
  let raw: unknown;
  try {
    raw = JSON.parse(text);
  } catch {
    throw loadError("E_CORRUPT");
  }
  if (!isObject(raw)) throw loadError("E_CORRUPT");
  if (raw.schemaVersion !== 2) {
    const newer = typeof raw.schemaVersion === "number" && raw.schemaVersion > 2;
    throw loadError(newer ? "E_VERSION" : "E_CORRUPT");
  }
  if (typeof raw.id !== "string" || raw.id === "" || !Array.isArray(raw.pages) || raw.pages.length === 0) {
    throw loadError("E_CORRUPT");
  }
  const pages = raw.pages.map(normalisePage);
  const base = createDocument(
    raw.id,
    typeof raw.title === "string" ? raw.title : DEFAULT_TITLE,
    "white",
    typeof raw.updatedAtMs === "number" ? raw.updatedAtMs : 0,
  );
  delete (base as Partial<LessonDocument>).coverId;
  return {
    ...base,
    ...raw,
    schemaVersion: 2,
    pages,
    activePageIndex: clampIndex(raw.activePageIndex, pages.length),
    infiniteBoard: raw.infiniteBoard === undefined ? base.infiniteBoard : normalisePage(raw.infiniteBoard),
    stemTools: normaliseStemTools(raw.stemTools),
    classroomTimer: normaliseTimer(raw.classroomTimer),
    classroomPicker: normalisePicker(raw.classroomPicker),
  } as LessonDocument;
}

/** The same document with a new id and time, e.g. a sample lesson opened as the user's own. */
export function copyAsNew(doc: LessonDocument, id: string, now: number): LessonDocument {
  return { ...doc, id, updatedAtMs: now };
}

export function isInfinite(doc: LessonDocument): boolean {
  return doc.mode === "infinite";
}

/** The board in view: the infinite board in infinite mode, else the active page (the first if stale). */
export function currentBoard(doc: LessonDocument): BoardPage {
  if (isInfinite(doc)) return doc.infiniteBoard;
  return doc.pages[doc.activePageIndex] ?? doc.pages[0];
}

export function updateCurrentBoard(doc: LessonDocument, update: (board: BoardPage) => BoardPage): LessonDocument {
  const board = currentBoard(doc);
  const next = update(board);
  if (next === board) return doc;
  if (isInfinite(doc)) return { ...doc, infiniteBoard: next };
  const index = doc.pages[doc.activePageIndex] ? doc.activePageIndex : 0;
  const pages = doc.pages.slice();
  pages[index] = next;
  return { ...doc, pages };
}

export function appendItem<K extends ItemListName>(doc: LessonDocument, list: K, item: ItemOf<K>): LessonDocument {
  return updateCurrentBoard(doc, (board) => ({ ...board, [list]: [...board[list], item] }));
}

export function patchItem<K extends ItemListName>(
  doc: LessonDocument,
  list: K,
  id: string,
  fields: Partial<ItemOf<K>>,
): LessonDocument {
  return updateCurrentBoard(doc, (board) => {
    const items = board[list] as ItemOf<K>[];
    const index = items.findIndex((item) => item.id === id);
    if (index < 0) return board;
    const next = items.slice();
    next[index] = { ...items[index], ...fields };
    return { ...board, [list]: next };
  });
}

export function removeItems<K extends ItemListName>(doc: LessonDocument, list: K, ids: ReadonlySet<string>): LessonDocument {
  return updateCurrentBoard(doc, (board) => {
    const items = board[list] as ItemOf<K>[];
    const kept = items.filter((item) => !ids.has(item.id));
    return kept.length === items.length ? board : { ...board, [list]: kept };
  });
}
