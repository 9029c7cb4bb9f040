// Beautify: strokes → picture → local recognition → a recognised item that keeps the strokes, and
// the way back (restore the original ink). Pure over its ports, so the flow is tested without a
// canvas or a core.
import { currentBoard } from "../doc/document";
import type { BoardPage, LessonDocument, StrokeItem } from "../doc/types";
import { newId } from "../doc/ids";
import { AppError } from "../shell/appError";
import { strokesBox } from "./picture";
import { looksLikeFormula, textToTex } from "./tex";

export const NO_STROKES_TEXT = "Chưa chọn nét nào để nhận dạng.";
export const NO_PICTURE_TEXT = "Không dựng được ảnh nét để nhận dạng.";
export const NOTHING_READ_TEXT = "Không đọc được chữ trong vùng đã chọn. Hãy viết rõ hơn rồi thử lại.";
export const NOTHING_TO_RESTORE_TEXT = "Trang này chưa có khối chữ đẹp để khôi phục.";
export const DEFAULT_INK = "#0f172a";
/** Strokes beautified when nothing is selected: the board's last ones. */
export const LAST_STROKES = 6;

export type FontStyle = "print" | "patrick" | "pangolin";
export type EngineUsed = "apple_vision" | "winrt_ocr" | "manual";

// A type, not an interface, so that it fits the document's loose item lists.
export type BeautifiedItem = {
  id: string;
  x: number;
  y: number;
  width: number;
  height: number;
  text: string;
  latex: string | null;
  isFormula: boolean;
  fontStyle: FontStyle;
  fontSize: number;
  color: string;
  candidates: string[];
  engineUsed: EngineUsed;
  originalStrokes?: StrokeItem[];
};

export interface Recognition {
  text: string;
  candidates: string[];
  engine: string;
}

export interface BeautifyPorts {
  render(strokes: readonly StrokeItem[]): Promise<Uint8Array | null>;
  recognize(png: Uint8Array, formula: boolean): Promise<Recognition>;
  /** Whether every stroke is still on the board being shown. */
  stillThere(ids: readonly string[]): boolean;
}

/** The document's engine value for an engine name: only the values the document knows. */
export function engineUsed(engine: string): EngineUsed {
  const name = engine.toLowerCase();
  if (name.includes("vision")) return "apple_vision";
  if (name.includes("winrt") || name.includes("windows")) return "winrt_ocr";
  return "manual";
}

/** The item for a reading of the strokes. */
export function recognisedItem(
  strokes: readonly StrokeItem[],
  reading: Recognition,
  options: { forceFormula: boolean; color: string },
): BeautifiedItem {
  const [minX, minY, maxX, maxY] = strokesBox(strokes) ?? [0, 0, 0, 0];
  const w = Math.max(12, maxX - minX);
  const h = Math.max(12, maxY - minY);
  const text = reading.text.trim();
  const isFormula = options.forceFormula || looksLikeFormula(text);
  return {
    id: newId("bt"),
    x: minX,
    y: minY,
    width: Math.max(120, w),
    height: Math.max(36, h),
    text,
    latex: isFormula ? textToTex(text) : null,
    isFormula,
    fontStyle: "patrick",
    fontSize: Math.min(56, Math.max(16, Math.round(0.7 * h))),
    color: options.color,
    candidates: reading.candidates.slice(0, 5),
    engineUsed: engineUsed(reading.engine),
    originalStrokes: [...strokes],
  };
}

/**
 * Recognises the strokes. Resolves null when the strokes changed while the core was reading them
 * (one erased, another lesson or page shown): the board is then left as it is.
 */
export async function beautify(
  strokes: readonly StrokeItem[],
  options: { forceFormula: boolean; color?: string },
  ports: BeautifyPorts,
): Promise<BeautifiedItem | null> {
  if (strokes.length === 0) throw new AppError("E_INPUT", NO_STROKES_TEXT);
  const png = await ports.render(strokes).catch(() => null);
  if (!png) throw new AppError("E_UNSUPPORTED", NO_PICTURE_TEXT);
  const reading = await ports.recognize(png, options.forceFormula);
  if (!ports.stillThere(strokes.map((s) => s.id))) return null;
  if (reading.text.trim() === "") throw new AppError("E_INPUT", NOTHING_READ_TEXT);
  return recognisedItem(strokes, reading, {
    forceFormula: options.forceFormula,
    color: options.color ?? strokes[0]?.color ?? DEFAULT_INK,
  });
}

/** Whether the lesson is still `lessonId` and every stroke is on its board being shown. */
export function stillShown(doc: LessonDocument, lessonId: string, ids: readonly string[]): boolean {
  if (doc.id !== lessonId) return false;
  const present = new Set(currentBoard(doc).strokes.map((s) => s.id));
  return ids.every((id) => present.has(id));
}

/** The strokes to beautify: the selection, else the board's last few. */
export function strokesToBeautify(board: BoardPage, selected: readonly StrokeItem[]): StrokeItem[] {
  return selected.length > 0 ? [...selected] : board.strokes.slice(-LAST_STROKES);
}

/** The board with the strokes replaced by the item. */
export function replaceByItem(board: BoardPage, item: BeautifiedItem): BoardPage {
  const gone = new Set(item.originalStrokes?.map((s) => s.id));
  return {
    ...board,
    strokes: board.strokes.filter((s) => !gone.has(s.id)),
    beautifiedItems: [...board.beautifiedItems, item],
  };
}

function hasInk(item: unknown): item is { id: string; originalStrokes: StrokeItem[] } {
  const strokes = (item as { originalStrokes?: unknown }).originalStrokes;
  return Array.isArray(strokes) && strokes.length > 0;
}

/**
 * The board with the given item (else the last one that keeps original strokes) removed and its
 * strokes put back; null when there is none. An item without strokes, such as a typed formula,
 * is never removed: it would give nothing back.
 */
export function restoreInk(board: BoardPage, itemId?: string): BoardPage | null {
  const items = board.beautifiedItems;
  const index = itemId === undefined ? items.findLastIndex(hasInk) : items.findIndex((i) => i.id === itemId && hasInk(i));
  if (index < 0) return null;
  const item = items[index] as unknown as { originalStrokes: StrokeItem[] };
  return {
    ...board,
    strokes: [...board.strokes, ...item.originalStrokes],
    beautifiedItems: items.filter((_, i) => i !== index),
  };
}
