// Which pages an export holds and how large they come out: paged lessons page by page; the
// infinite board as one page around everything drawn on it; sizes kept within what readers take.
import { bboxOfXY, unionBox, type Box } from "../board/geometry";
import { isInfinite } from "../doc/document";
import type { BoardPage, LessonDocument } from "../doc/types";

/** One page of an export: a board and the rectangle of it that the page shows, in board units. */
export interface ExportPage {
  board: BoardPage;
  paged: boolean;
  left: number;
  top: number;
  width: number;
  height: number;
}

/** Space kept around the content of the infinite board. */
export const INFINITE_MARGIN = 40;
/** The largest page side PDF readers accept, in points. */
export const MAX_PDF_SIDE = 14_400;
/** The smallest page side of a PDF, in points. */
const MIN_PDF_SIDE = 3;
/** The scale of PNG pictures, and the most pixels and the longest side one may have. */
export const PNG_SCALE = 2;
const MAX_PNG_PIXELS = 16_000_000;
const MAX_PNG_SIDE = 16_384;

const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : null);

/** The box of an item with a position and, when it has them, a size. */
function itemBox(item: Record<string, unknown>): Box | null {
  const x = num(item.x), y = num(item.y);
  if (x === null || y === null) return null;
  const w = num(item.width) ?? 0;
  const h = num(item.height) ?? (typeof item.fontSize === "number" && typeof item.text === "string" ? item.fontSize * 1.3 * (item.text.split("\n").length + 1) : 0);
  return [x, y, x + w, y + h];
}

/** Everything drawn on a board: ink with its pen's reach, and every positioned item. */
export function drawnBox(board: BoardPage): Box | null {
  let box: Box | null = null;
  for (const s of board.strokes) {
    const pad = Math.max(12, 3.8 * s.width);
    box = unionBox(box, [s.bbox[0] - pad, s.bbox[1] - pad, s.bbox[2] + pad, s.bbox[3] + pad]);
  }
  for (const s of board.shapes) {
    const [a, b, c, d] = bboxOfXY(s.points);
    box = unionBox(box, [a - s.width, b - s.width, c + s.width, d + s.width]);
  }
  for (const list of ["texts", "beautifiedItems", "images", "threeDItems", "webVideos", "graphs", "varTables", "calculators"] as const) {
    for (const item of board[list] as unknown as Record<string, unknown>[]) {
      const b = itemBox(item);
      if (b) box = unionBox(box, b);
    }
  }
  return box;
}

/** The pages of a lesson: every page in paged mode, the infinite board alone otherwise. */
export function exportPages(doc: LessonDocument): ExportPage[] {
  if (!isInfinite(doc)) return doc.pages.map((board) => ({ board, paged: true, left: 0, top: 0, width: board.width, height: board.height }));
  const board = doc.infiniteBoard;
  const box = drawnBox(board);
  if (!box) return [{ board, paged: false, left: 0, top: 0, width: board.width, height: board.height }];
  const m = INFINITE_MARGIN;
  return [{ board, paged: false, left: Math.floor(box[0] - m), top: Math.floor(box[1] - m), width: Math.ceil(box[2] - box[0] + 2 * m), height: Math.ceil(box[3] - box[1] + 2 * m) }];
}

/** Points per board unit of a PDF page: 1, less when a side would pass the readers' limit. */
export function pdfPageScale(width: number, height: number): number {
  return Math.min(1, MAX_PDF_SIDE / Math.max(width, height, 1));
}

/** The PDF page size of a board rectangle, each side at least the format's minimum. */
export function pdfPageSize(width: number, height: number): { scale: number; width: number; height: number } {
  const scale = pdfPageScale(width, height);
  return { scale, width: Math.max(MIN_PDF_SIDE, width * scale), height: Math.max(MIN_PDF_SIDE, height * scale) };
}

/** Pixels per board unit of a PNG: 2, less when the picture would pass 16 MP or a side the canvas allows. */
export function pngScale(width: number, height: number): number {
  return Math.min(PNG_SCALE, Math.sqrt(MAX_PNG_PIXELS / Math.max(1, width * height)), MAX_PNG_SIDE / Math.max(width, height, 1));
}
