// Texts of the board's ribbon and widgets (Vietnamese only; the status bar uses the board.* keys).
export const boardTexts = {
  ribbonAria: "Dải công cụ",
  tabs: { home: "Trang đầu", draw: "Vẽ" },
  collapse: "Thu gọn dải công cụ",
  expand: "Mở rộng dải công cụ",
  modeAria: "Chế độ bảng",
  modePaged: "Theo trang",
  modeInfinite: "Bảng vô hạn",
  homeTools: { select: "Chọn (V)", lasso: "Khoanh vùng (L)", text: "Ô văn bản" },
  addPage: "Thêm trang",
  deletePage: "Xoá trang",
  paper: "Mẫu giấy",
  drawTools: [
    ["select", "Chọn", "V"],
    ["pen", "Bút viết", "P"],
    ["smart-pen", "Chữ đẹp", ""],
    ["highlighter", "Dạ quang", "H"],
    ["eraser", "Tẩy", "E"],
    ["lasso", "Lasso", "L"],
    ["shape", "Hình nhanh", ""],
    ["laser", "Laser", ""],
    ["pan", "Kéo bảng", ""],
  ] as const,
  colours: ["#0f172a", "#1d4ed8", "#dc2626", "#059669", "#facc15", "#ffffff"] as const,
  widths: [1.8, 2.5, 4.5, 8] as const,
  eraserModes: [
    ["partial", "Tẩy một phần", "Chỉ xoá phần nét nằm dưới vòng tẩy"],
    ["stroke", "Tẩy cả nét", "Xoá trọn nét mà vòng tẩy chạm vào"],
  ] as const,
  shapeKindLabel: "Kiểu hình vẽ nhanh",
  shapeKinds: [
    ["line", "Đoạn thẳng"],
    ["arrow", "Mũi tên"],
    ["rect", "Chữ nhật"],
    ["ellipse", "Ellipse"],
    ["triangle", "Tam giác"],
    ["diamond", "Hình thoi"],
  ] as const,
  textBoxMove: "Kéo để di chuyển ô chữ",
  textBox: "Ô chữ",
  board: "Bảng viết",
  boardHint: "Chọn công cụ Ô văn bản rồi nhấn Enter để đặt một ô chữ giữa bảng.",
} as const;

const NAME_WORDS = 6;

/** A text box's accessible name: "Ô chữ" and its first words. */
export function textBoxLabel(text: string): string {
  const words = text.split(/\s+/).filter((w) => w !== "");
  if (words.length === 0) return boardTexts.textBox;
  const more = words.length > NAME_WORDS ? "…" : "";
  return `${boardTexts.textBox}: ${words.slice(0, NAME_WORDS).join(" ")}${more}`;
}

/** The board's accessible name: what it is and which page it shows. */
export function boardLabel(where: { mode: "paged" | "infinite"; pageIndex: number; pageCount: number }): string {
  const place = where.mode === "paged" ? `Trang ${where.pageIndex + 1} / ${where.pageCount}` : boardTexts.modeInfinite;
  return `${boardTexts.board}: ${place}`;
}
