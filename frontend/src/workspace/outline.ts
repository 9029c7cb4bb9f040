// The outline's content: page cards (their line and the strokes of their miniature) and the
// contents entries. Pages are immutable values, so everything here is cached per page value: a
// stroke on one page rebuilds that page's entries and miniature only.
import { isInfinite } from "../doc/document";
import type { BoardPage, LessonDocument, StrokeItem } from "../doc/types";

/** Whitespace collapsed; longer than `max` characters: its first `max` − 1 and "…". */
export function shorten(text: string, max: number): string {
  const flat = text.replace(/\s+/g, " ").trim();
  const chars = [...flat];
  return chars.length > max ? chars.slice(0, max - 1).join("") + "…" : flat;
}

export const TITLE_MAX = 56;
export const SLIDE_TITLE_MAX = 42;

// ---- page cards ------------------------------------------------------------------------

const ITEM_LISTS = ["texts", "beautifiedItems", "images", "threeDItems", "graphs", "varTables", "calculators"] as const;

/** The items a card counts besides strokes. */
export function itemCount(board: BoardPage): number {
  return ITEM_LISTS.reduce((sum, list) => sum + (board[list]?.length ?? 0), 0);
}

/** The card's line: paper, strokes, and the other items when there are any. */
export function cardLine(board: BoardPage, paperName: string, units: { strokes: string; items: string }): string {
  const items = itemCount(board);
  return `${paperName} · ${board.strokes.length} ${units.strokes}` + (items > 0 ? ` · ${items} ${units.items}` : "");
}

export function cardTitle(board: BoardPage): string {
  return board.slideContent?.title || board.name;
}

export const MINIATURE = { strokes: 28, points: 18 } as const;

/** About `target` evenly spread points of a stroke's flat x, y, pressure triples, and its last. */
export function thinPoints(points: readonly number[], target: number = MINIATURE.points): [number, number][] {
  const n = Math.floor(points.length / 3);
  if (n === 0) return [];
  const step = Math.max(1, Math.ceil(n / target));
  const out: [number, number][] = [];
  for (let i = 0; i < n; i += step) out.push([points[3 * i]!, points[3 * i + 1]!]);
  if ((n - 1) % step !== 0) out.push([points[3 * (n - 1)]!, points[3 * (n - 1) + 1]!]);
  return out;
}

export interface MiniStroke {
  points: [number, number][];
  color: string;
  width: number;
  opacity: number;
}

const miniCache = new WeakMap<readonly StrokeItem[], MiniStroke[]>();

/** The polylines of a miniature: the first 28 strokes, thinned, drawn wide enough to see. */
export function miniatureStrokes(board: BoardPage): MiniStroke[] {
  let cached = miniCache.get(board.strokes);
  if (!cached) {
    cached = board.strokes.slice(0, MINIATURE.strokes).map((s) => ({
      points: thinPoints(s.points),
      color: s.color,
      width: Math.max(6, 3 * s.width),
      opacity: s.tool === "highlighter" ? 0.38 : 0.9,
    }));
    miniCache.set(board.strokes, cached);
  }
  return cached;
}

// ---- contents --------------------------------------------------------------------------

export interface ContentsEntry {
  /** Index of the page, or -1 for the infinite board. */
  page: number;
  title: string;
  subtitle: string;
  /** Where the view centres on a click, in board units; absent for a page entry (fit the page). */
  at?: { x: number; y: number };
}

type Loose = Record<string, unknown>;
const str = (v: unknown) => (typeof v === "string" ? v : "");
const num = (v: unknown) => (typeof v === "number" ? v : 0);
const centre = (item: Loose) => ({ x: num(item.x) + num(item.width) / 2, y: num(item.y) + num(item.height) / 2 });

/** The entries of one board's items, in the order of their lists (page entries aside). */
function itemEntries(board: BoardPage, page: number): ContentsEntry[] {
  const out: ContentsEntry[] = [];
  const add = (title: string, subtitle: string, at: { x: number; y: number }) => out.push({ page, title: shorten(title, TITLE_MAX), subtitle, at });
  for (const t of board.texts) add(t.text, "Ô chữ", { x: t.x + t.width / 2, y: t.y });
  for (const b of board.beautifiedItems) {
    const formula = b.isFormula === true && str(b.latex) !== "";
    add(formula ? str(b.latex) : str(b.text), formula ? "Công thức" : "Chữ đẹp", centre(b));
  }
  for (const g of board.graphs) {
    const visible = g.functions.filter((f) => !f.hidden).map((f) => `y=${f.expr.replace(/^\s*y\s*=\s*/, "")}`);
    add(visible.length > 0 ? `Đồ thị: ${visible.join(", ")}` : "Khung đồ thị hàm số", "Toán 2D", centre(g as unknown as Loose));
  }
  for (const v of board.varTables) add(`Bảng biến thiên: y=${v.expr.replace(/^\s*y\s*=\s*/, "")}`, "Giải tích", { x: v.x + v.width / 2, y: v.y });
  for (const d of board.threeDItems) add(str(d.title) || "Mô hình 3D", "Không gian 3D", centre(d));
  for (const w of board.webVideos) {
    const video = w.kind === "video";
    add(str(w.title) || (video ? "Video nhúng" : "Trang web"), video ? "Video" : "Web", centre(w));
  }
  return out;
}

const entryCache = new WeakMap<BoardPage, ContentsEntry[]>();

/** One page's entries: its page entry (paged mode), then its items'. Cached per page value. */
export function pageEntries(board: BoardPage, page: number, strokesUnit = "nét"): ContentsEntry[] {
  let cached = entryCache.get(board);
  if (!cached || cached[0]?.page !== page) {
    const slide = board.slideContent?.title ? `: ${shorten(board.slideContent.title, SLIDE_TITLE_MAX)}` : "";
    const own = page >= 0 ? [{ page, title: shorten(board.name + slide, TITLE_MAX), subtitle: `${board.strokes.length} ${strokesUnit}` }] : [];
    cached = [...own, ...itemEntries(board, page)];
    if (cached.length > 0) entryCache.set(board, cached);
  }
  return cached;
}

/** The contents of the lesson, page by page (the infinite board alone in infinite mode). */
export function contentsEntries(doc: LessonDocument): ContentsEntry[] {
  if (isInfinite(doc)) return pageEntries(doc.infiniteBoard, -1);
  return doc.pages.flatMap((board, index) => pageEntries(board, index));
}
