// The formula dialog's pieces: quick inserts (the caret goes inside the first "{}"), sizes and
// colours, and the item a typed formula becomes.
import { createStore } from "zustand/vanilla";
import { newId } from "../doc/ids";
import type { BeautifiedItem } from "./beautify";
import { textToTex } from "./tex";

export const FORMULA_TITLE = "Chèn công thức Toán (LaTeX / KaTeX)";
export const FORMULA_PLACEHOLDER = "Nhập công thức LaTeX…";
export const FORMULA_START = "\\frac{-b \\pm \\sqrt{\\Delta}}{2a}";
export const FORMULA_HINT = "Cú pháp LaTeX chưa khớp hoàn toàn — bạn vẫn có thể chèn hoặc chỉnh lại dấu ngoặc.";
export const FORMULA_INSERT = "Chèn công thức (Ctrl/Cmd+Enter)";
export const FORMULA_NO_LESSON = "Hãy mở hoặc tạo một sổ trước khi chèn công thức.";
export const FORMULA_INSERTED = "Đã chèn công thức lên trang (nhấp đúp vào công thức để sửa).";

export const QUICK_INSERTS: readonly [label: string, tex: string][] = [
  ["a/b", "\\frac{}{}"],
  ["√x", "\\sqrt{}"],
  ["xⁿ", "^{}"],
  ["xₙ", "_{}"],
  ["∫", "\\int_{a}^{b}"],
  ["∑", "\\sum_{i=1}^{n}"],
  ["lim", "\\lim_{x \\to 0}"],
  ["v⃗", "\\vec{}"],
  ["≤", "\\le"],
  ["≥", "\\ge"],
  ["≠", "\\ne"],
  ["±", "\\pm"],
  ["Δ", "\\Delta"],
  ["α", "\\alpha"],
  ["β", "\\beta"],
  ["π", "\\pi"],
  ["→", "\\rightarrow"],
];

export const FORMULA_SIZES = [20, 26, 32, 40] as const;
export const DEFAULT_FORMULA_SIZE = 26;
export const FORMULA_COLOURS: readonly [colour: string, name: string][] = [
  ["#0f172a", "Đen"],
  ["#1d4ed8", "Xanh dương"],
  ["#dc2626", "Đỏ"],
  ["#15803d", "Xanh lá"],
];

/** The text with `insert` put over the selection [start, end), and where the caret goes then. */
export function insertAt(text: string, start: number, end: number, insert: string): { text: string; caret: number } {
  const braces = insert.indexOf("{}");
  const caret = start + (braces >= 0 ? braces + 1 : insert.length);
  return { text: text.slice(0, start) + insert + text.slice(end), caret };
}

/** The item of a typed formula, centred near the top third of the page. */
export function typedFormula(
  input: string,
  size: number,
  color: string,
  page: { width: number; height: number },
): BeautifiedItem {
  const tex = textToTex(input);
  const width = Math.min(Math.max(Math.round(tex.length * size * 0.55 + 60), 160), page.width - 120);
  return {
    id: newId("bf"),
    x: Math.max(48, Math.round((page.width - width) / 2)),
    y: Math.max(60, Math.round(0.32 * page.height)),
    width,
    height: Math.round(2.2 * size),
    text: tex,
    latex: tex,
    isFormula: true,
    fontStyle: "print",
    fontSize: size,
    color,
    candidates: [tex],
    engineUsed: "manual",
  };
}

/** Whether the formula dialog is open. */
export const formulaDialogStore = createStore<{ open: boolean }>(() => ({ open: false }));
