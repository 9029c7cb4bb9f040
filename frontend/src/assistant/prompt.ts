// The prompt of the assistant panel: fixed instructions, the tool list, a summary of the page the
// teacher is on, the recent conversation and the request. The summary names what is on the page
// from item fields only: ink is counted, never described, and its points are never read.
import { currentBoard } from "../doc/document";
import type { BoardPage, LessonDocument } from "../doc/types";

export const PROMPT_LIMIT = 7800;
export const SUMMARY_LIMIT = 2500;
export const SUMMARY_LINES = 30;
export const HISTORY_ENTRIES = 6;
export const HISTORY_TEXT = 400;
export const REQUEST_SEPARATOR = "<<<YEU_CAU>>>";

/** Whitespace collapsed; longer than `max` characters, cut so that it ends with "…" within `max`. */
export function shorten(text: string, max: number): string {
  const collapsed = text.replace(/\s+/g, " ").trim();
  const cps = Array.from(collapsed);
  return cps.length <= max ? collapsed : cps.slice(0, max - 1).join("").trimEnd() + "…";
}

const str = (v: unknown) => (typeof v === "string" ? v : "");
/** A function's expression as "y = …", whether or not it was stored with its "y =". */
const equation = (expr: string) => `y = ${expr.replace(/^\s*y\s*=\s*/i, "").trim()}`;

function itemLines(board: BoardPage): string[] {
  const lines: string[] = [];
  board.graphs.forEach((g, i) => {
    const fns = g.functions.map((f) => str(f.expr)).filter((e) => e.trim() !== "");
    lines.push(`- Khung đồ thị ${i + 1}: ${fns.map(equation).join("; ")}`);
  });
  for (const t of board.varTables) lines.push(`- Bảng biến thiên của ${equation(str(t.expr))} trên [${t.xMin}, ${t.xMax}]`);
  for (const d of board.threeDItems) lines.push(`- Hình 3D: ${shorten(str(d.title), 80)}`);
  const labels = board.geometry.map((o) => str(o.label)).filter((l) => l !== "");
  if (labels.length > 0) lines.push(`- Hình học phẳng có các điểm: ${labels.slice(0, 26).join(", ")}`);
  for (const t of board.texts.slice(0, 10)) lines.push(`- Ô chữ: "${shorten(t.text, 80)}"`);
  if (board.calculators.length > 0) lines.push(`- ${board.calculators.length} máy tính nhúng`);
  if (board.strokes.length > 0) lines.push(`- ${board.strokes.length} nét viết tay (không gửi nội dung)`);
  return lines.length > 0 ? lines : ["- Trang trống."];
}

/** What the page holds, for the model: the lesson and page, then one line per thing on it. */
export function pageSummary(doc: LessonDocument): string {
  const board = currentBoard(doc);
  const count = doc.pages.length;
  const number = Math.min(Math.max(doc.activePageIndex, 0), count - 1) + 1;
  const head = `Sổ "${shorten(doc.title, 60)}", đang ở trang ${number}/${count} ("${shorten(board.name, 40)}").`;
  let lines = itemLines(board);
  if (lines.length > SUMMARY_LINES) lines = [...lines.slice(0, SUMMARY_LINES), `- … và ${lines.length - SUMMARY_LINES} đối tượng khác`];
  const text = [head, ...lines].join("\n");
  const cps = Array.from(text);
  return cps.length <= SUMMARY_LIMIT ? text : cps.slice(0, SUMMARY_LIMIT - 1).join("") + "…";
}

export type HistoryEntry = { role: "user" | "assistant"; text: string };

const INTRO = "Bạn là trợ lý trong Tavella, app bảng vẽ dạy Toán cho giáo viên Việt Nam. Trả lời bằng tiếng Việt.";
const ONLY_JSON = "Bạn KHÔNG dùng công cụ, KHÔNG đọc tệp, KHÔNG chạy lệnh. Bạn chỉ trả về DUY NHẤT 1 khối JSON, không có chữ nào ngoài JSON:";
const SHAPE =
  '{"reply": "câu trả lời ngắn gọn (lời giải từng bước khi được hỏi)", "actions": [{"tool": "tên công cụ", ...tham số}]}';
const WHEN =
  'Chỉ thêm action khi người dùng nhờ vẽ, dựng, soạn hoặc thêm gì đó lên trang. Câu hỏi thuần tuý thì "actions": [].\n' +
  "Tối đa 12 action, chạy theo đúng thứ tự.";
const TOOLS = [
  "Các công cụ:",
  '- add_page: thêm trang mới sau trang hiện tại; "name" (tuỳ chọn, tối đa 60 ký tự).',
  '- add_graph: khung đồ thị mới; "functions": 1 đến 6 biểu thức theo x; "view" (tuỳ chọn): {"xMin", "xMax", "yMin", "yMax"} với min < max, trong khoảng ±1e6.',
  '- add_function: thêm hàm "expr" vào khung đồ thị vừa vẽ (chưa có thì tạo khung mới).',
  '- add_var_table: bảng biến thiên của "expr" trên ["xMin", "xMax"], xMin < xMax, trong khoảng ±1e6.',
  '- add_solid: khối 3D; "preset" là pyramid, prism, cube hoặc oxyz; "title" (tuỳ chọn, tối đa 80 ký tự).',
  '- add_geometry: hình phẳng; "points": 1 đến 26 điểm {"label", "x", "y"}; "midpoints" (tối đa 26): {"a", "b", "label"}; ' +
    '"segments" (tối đa 60): cặp nhãn ["A", "B"]; "polygons" (tối đa 10): danh sách 3 đến 26 nhãn; "circles" (tối đa 10): {"center", "through"}. ' +
    "Toạ độ là đơn vị toán học, trục y hướng lên, trong khoảng −50…50. Nhãn là 1 chữ in hoa, có thể thêm tối đa 2 chữ số hoặc dấu phẩy trên ('), không trùng nhau; chỉ nhắc tới nhãn đã khai báo.",
  '- add_text: ô chữ "text" (tối đa 2000 ký tự), viết chữ thường, không dùng TeX.',
  "- add_calculator: đặt máy tính lên trang, không có tham số.",
  "Biểu thức viết như x^3 - 3x, sqrt(x), sin(x), ln(x), abs(x), pi, e và phải chứa x.",
].join("\n");

function build(doc: LessonDocument, history: readonly HistoryEntry[], request: string): string {
  const recent = history.map((e) => `${e.role === "user" ? "Người dùng" : "Trợ lý"}: ${shorten(e.text, HISTORY_TEXT)}`);
  return [
    INTRO,
    ONLY_JSON,
    SHAPE,
    WHEN,
    TOOLS,
    `Trạng thái trang hiện tại:\n${pageSummary(doc)}`,
    recent.length > 0 ? `Hội thoại gần đây:\n${recent.join("\n")}` : "",
    REQUEST_SEPARATOR,
    request.trim(),
  ]
    .filter((p) => p !== "")
    .join("\n\n");
}

/**
 * The panel's prompt from the last entries of the conversation (errors left out by the caller);
 * over the limit, the oldest entries are dropped until it fits or none is left.
 */
export function buildPrompt(doc: LessonDocument, history: readonly HistoryEntry[], request: string): string {
  let kept = history.slice(-HISTORY_ENTRIES);
  let prompt = build(doc, kept, request);
  while (Array.from(prompt).length > PROMPT_LIMIT && kept.length > 0) {
    kept = kept.slice(1);
    prompt = build(doc, kept, request);
  }
  return prompt;
}
