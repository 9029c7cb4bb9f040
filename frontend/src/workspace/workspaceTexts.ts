// Texts of the ribbon, dock, ring, outline, rulers and presentation bar (Vietnamese only, like
// the board's own; the status bar and lasso bar use the board.* keys of the shell's table).
import type { ActionKey } from "../shell/actions";
import { SLOTS } from "../shell/actionSlots";

export type RibbonTabId = "home" | "insert" | "draw" | "math" | "view";

export const RIBBON_TABS: readonly [RibbonTabId, string][] = [
  ["home", "Trang đầu"],
  ["insert", "Chèn"],
  ["draw", "Vẽ"],
  ["math", "Toán & 3D"],
  ["view", "Xem"],
];

/** A ribbon or dock button: the action it runs and its label. */
export type Entry = readonly [key: ActionKey, label: string];

export const HOME_ENTRIES: { tools: Entry[]; ink: Entry[] } = {
  tools: [
    ["tool:select", "Chọn (V)"],
    ["tool:lasso", "Khoanh vùng (L)"],
    ["tool:text", "Ô văn bản"],
  ],
  ink: [
    ["command:beautify", "Chuyển chữ đẹp"],
    ["command:latex", "Sang LaTeX"],
    ["command:restore-ink", "Nét gốc"],
    [SLOTS.exportPng, "Xuất PNG"],
  ],
};

export const INSERT_ENTRIES: Entry[][] = [
  [
    [SLOTS.importPdf, "PDF"],
    [SLOTS.importPresentation, "Slide PPTX / Keynote"],
    [SLOTS.importImage, "Ảnh"],
    [SLOTS.importVideo, "Video"],
    [SLOTS.importWeb, "Web / YouTube"],
  ],
  [
    ["tool:text", "Ô chữ"],
    [SLOTS.formula, "Công thức"],
    ["command:margin-note", "Ghi chú lề"],
  ],
  [
    ["command:timer", "Đồng hồ lớp"],
    ["command:random-name", "Gọi tên"],
  ],
];

export const MATH_ENTRIES: Entry[][] = [
  [
    [SLOTS.formula, "Gõ công thức"],
    [SLOTS.geometry, "Dựng hình 2D"],
    [SLOTS.graph, "Đồ thị & BBT"],
    [SLOTS.calculator, "Máy tính"],
  ],
  [
    ["command:ruler", "Thước kẻ"],
    ["command:protractor", "Đo góc"],
  ],
  [
    ["command:open-3d", "Hình chóp 3D"],
    [SLOTS.nvidia3d, "Kho 3D NVIDIA"],
    [SLOTS.model3d, "Tệp 3D (GLB/USD)"],
  ],
];

export const VIEW_TOGGLES: Entry[] = [
  ["view:toggle-outline", "Trang & Mục lục"],
  ["view:toggle-library", "Cây thư viện"],
  ["view:toggle-ruler", "Thước kẻ lề"],
  ["view:toggle-detach-draw", "Thanh vẽ dọc"],
];

export const VIEW_ENTRIES: Entry[] = [
  ["view:fit-page", "Vừa trang"],
  ["view:zoom-100", "100%"],
  ["view:present", "Trình chiếu"],
];

export const workspaceTexts = {
  ribbonTabsAria: "Thẻ dải công cụ",
  themeToDark: "Chuyển nền Tối",
  themeToLight: "Chuyển nền Sáng",
  detach: "Tách thanh dọc",
  detached: "Đang tách dọc",
  dock: "Thanh công cụ vẽ nổi",
  dockReturn: "Trả thanh vẽ về dải công cụ",
  dockMove: "Kéo để di chuyển thanh vẽ",
  colourAria: "Màu mực",
  widthAria: "Độ dày nét",
  ringAnchor: "◎",
  ringAnchorLabel: "Mở Vòng Lệnh (phím Q)",
  ringMenu: "Vòng lệnh",
  ringClose: "Esc",
  ringBack: "0 · Lùi",
  ringCaption: (journey: string) => `Hành trình: ${journey} · Q đóng/mở · 1–6 chọn · A/S/D/F gợi ý`,
  outlineShow: "Hiện cột Trang thu nhỏ và Mục lục",
  outlineHide: "Ẩn cột Trang và Mục lục",
  outlinePagesTab: (count: number) => `Trang (${count})`,
  outlineContentsTab: "Mục lục",
  outlineAdd: "Thêm trang",
  outlineDelete: "Xoá",
  outlineInfinite: (strokes: number) => `Sổ đang ở chế độ Bảng vô hạn (${strokes} nét).`,
  outlineCentre: "Về tâm bảng",
  outlineToPaged: "Chuyển Theo trang",
  outlineEmpty:
    "Chưa có đề mục nào. Khi bạn gõ ô chữ, chuyển nét sang chữ đẹp / LaTeX hoặc chèn đồ thị, mục lục sẽ tự động hiện tại đây.",
  rulerCorner: "cm",
  presentBar: "Thanh trình chiếu",
  presentUndo: "Hoàn tác",
  presentExit: "Thoát trình chiếu (Esc)",
} as const;

/** The dock's tools, in its order, with their labels. */
export const DOCK_TOOLS: Entry[] = [
  ["tool:pen", "Bút viết (P)"],
  ["tool:smart-pen", "Bút chữ đẹp"],
  ["tool:highlighter", "Bút dạ quang (H)"],
  ["tool:eraser", "Tẩy (E)"],
  ["tool:lasso", "Khoanh Lasso (L)"],
  ["tool:select", "Chọn / kéo (V)"],
  ["tool:shape", "Hình vẽ nhanh"],
  [SLOTS.geometry, "Dựng hình động"],
  ["tool:text", "Ô chữ"],
  ["tool:pan", "Kéo bảng"],
  ["tool:laser", "Bút laser (không lưu nét)"],
];
