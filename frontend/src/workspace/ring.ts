// The command ring's model: its items, the journey and step suggested by the board, the wedge
// geometry and what a key does while it is open. Pure: the overlay renders what these return.
import type { CommandName } from "../shell/actionSlots";

export interface RingLeaf {
  key: string;
  id: CommandName;
  title: string;
  subtitle: string;
}

export interface RingGroup {
  key: string;
  id: string;
  title: string;
  subtitle: string;
  children: RingLeaf[];
}

export type RingItem = RingLeaf | RingGroup;

export const isGroup = (item: RingItem): item is RingGroup => "children" in item;

const leaf = (key: string, id: CommandName, title: string, subtitle: string): RingLeaf => ({ key, id, title, subtitle });

export const RING_ITEMS: readonly RingItem[] = [
  {
    key: "1", id: "pen-group", title: "Bút & Mực", subtitle: "4 mục con",
    children: [
      leaf("1", "pen", "Bút viết", "Phím P"),
      leaf("2", "color-blue", "Mực xanh", "Ghi chính"),
      leaf("3", "color-red", "Mực đỏ", "Nhấn mạnh"),
      leaf("4", "color-yellow", "Phấn vàng", "Bảng đen"),
    ],
  },
  leaf("2", "highlighter", "Dạ quang", "Phím H"),
  leaf("3", "eraser", "Tẩy nét", "Phím E"),
  leaf("4", "lasso", "Khoanh Lasso", "Phím L"),
  {
    key: "5", id: "stem-group", title: "STEM & 3D", subtitle: "4 mục con",
    children: [
      leaf("1", "open-3d", "Mở hình 3D", "S.ABCD"),
      leaf("2", "draw-over-3d", "Vẽ đè 3D", "Overlay"),
      leaf("3", "ruler", "Thước Compa", "Đo trực tiếp"),
      leaf("4", "random-name", "Gọi tên lớp", "Cục bộ"),
    ],
  },
  {
    key: "6", id: "doc-group", title: "Học liệu/Xuất", subtitle: "4 mục con",
    children: [
      leaf("1", "beautify", "Chữ đẹp", "Vision"),
      leaf("2", "ask-ai", "Hỏi AI", "BYOK"),
      leaf("3", "margin-note", "Ghi chú lề", "PDF"),
      leaf("4", "export-pdf", "Xuất PDF", "1 chạm"),
    ],
  },
];

// ---- journey and step ------------------------------------------------------------------

export type JourneyId = "note" | "stem" | "pdf";

export interface Suggestion {
  key: "A" | "S" | "D" | "F";
  command: CommandName;
  title: string;
}

export interface Step {
  id: string;
  label: string;
  suggestions: Suggestion[];
}

const step = (id: string, label: string, ...pairs: [CommandName, string][]): Step => ({
  id,
  label,
  suggestions: pairs.map(([command, title], i) => ({ key: (["A", "S", "D", "F"] as const)[i]!, command, title })),
});

export const JOURNEYS: Record<JourneyId, { name: string; steps: [Step, Step, Step] }> = {
  note: {
    name: "Ghi chú viết tay",
    steps: [
      step("note-1", "Đang viết tay", ["beautify", "Chữ đẹp"], ["color-red", "Mực đỏ"], ["lasso", "Khoanh Lasso"], ["add-page", "Thêm trang"]),
      step("note-2", "Đã khoanh Lasso", ["beautify", "Chữ đẹp"], ["latex", "LaTeX"], ["ask-ai", "Hỏi AI"], ["delete-sel", "Xoá chọn"]),
      step("note-3", "Đã dựng chữ/AI", ["restore-ink", "Nét gốc"], ["pin-ai", "Ghim thẻ AI"], ["export-pdf", "Xuất PDF"], ["pen", "Viết tiếp"]),
    ],
  },
  stem: {
    name: "Dạy học STEM & 3D",
    steps: [
      step("stem-1", "Giảng bảng đen", ["open-3d", "Mở hình 3D"], ["ruler", "Thước/Compa"], ["color-yellow", "Phấn vàng"], ["random-name", "Gọi tên"]),
      step("stem-2", "Đang mở khối 3D", ["draw-over-3d", "Vẽ đè 3D"], ["toggle-grid-3d", "Bật lưới"], ["reset-3d", "Đặt góc 3D"], ["protractor", "Đo góc"]),
      step("stem-3", "Vẽ đè & lớp học", ["random-name", "Gọi tên lớp"], ["timer", "Đếm giờ"], ["snap-3d", "Chụp góc 3D"], ["export-pdf", "Xuất PDF"]),
    ],
  },
  pdf: {
    name: "Nhập & chú thích PDF",
    steps: [
      step("pdf-1", "Vừa nhập PDF", ["highlighter", "Dạ quang"], ["margin-note", "Ghi chú lề"], ["pen", "Bút ghi tay"], ["next-page", "Trang sau"]),
      step("pdf-2", "Đang bôi sáng", ["ask-ai", "Khoanh hỏi AI"], ["summary-card", "Thẻ tóm tắt"], ["margin-note", "Ghi chú lề"], ["lasso", "Khoanh vùng"]),
      step("pdf-3", "Hoàn tất chú thích", ["export-pdf", "Xuất PDF"], ["export-study", "Phiếu ôn"], ["first-page", "Trang đầu"], ["backup-pack", "Sao lưu"]),
    ],
  },
};

/** What the ring reads of the board to suggest the next step. */
export interface RingContext {
  hasBackground: boolean;
  has3d: boolean;
  darkPaper: boolean;
  hasSelection: boolean;
  tool: string;
  lastCommand: string | null;
  /** Paged mode with more than one page, showing the last. */
  onLastPage: boolean;
  drawThrough: boolean;
}

export function journeyAndStep(c: RingContext): { journey: JourneyId; step: Step } {
  const pick = (journey: JourneyId, index: 0 | 1 | 2) => ({ journey, step: JOURNEYS[journey].steps[index] });
  if (c.hasBackground) {
    if (c.lastCommand === "export-pdf" || c.onLastPage) return pick("pdf", 2);
    if (c.tool === "highlighter" || c.lastCommand === "highlighter") return pick("pdf", 1);
    return pick("pdf", 0);
  }
  if (c.has3d || c.darkPaper) {
    if (c.drawThrough || c.lastCommand === "draw-over-3d") return pick("stem", 2);
    return pick("stem", c.has3d ? 1 : 0);
  }
  if (c.lastCommand === "beautify" || c.lastCommand === "latex" || c.lastCommand === "ask-ai") return pick("note", 2);
  return pick("note", c.hasSelection ? 1 : 0);
}

// ---- geometry --------------------------------------------------------------------------

export const RING_RADII = { inner: [52, 132], outer: [140, 192] } as const;
export const WEDGE_GAP_DEG = 2.4;

export type RingVariant = "A" | "B" | "C";
export type RingEdge = "left" | "right";

/** The ring's sweep: the full circle, or in variant "C" the half circle facing into the window. */
export function ringSweep(variant: RingVariant, edge: RingEdge): { start: number; sweep: number } {
  if (variant !== "C") return { start: 0, sweep: 360 };
  return { start: edge === "right" ? 180 : 0, sweep: 180 };
}

/** The n wedges sharing a sweep, in degrees clockwise from twelve o'clock, a gap between each. */
export function wedgeAngles(n: number, sweep: { start: number; sweep: number }): { from: number; to: number }[] {
  const each = sweep.sweep / n;
  return Array.from({ length: n }, (_, i) => ({
    from: sweep.start + i * each + WEDGE_GAP_DEG / 2,
    to: sweep.start + (i + 1) * each - WEDGE_GAP_DEG / 2,
  }));
}

/** A point at `radius` and `deg` degrees clockwise from twelve, around (cx, cy), in screen axes. */
export function polar(cx: number, cy: number, radius: number, deg: number): { x: number; y: number } {
  const rad = (deg * Math.PI) / 180;
  return { x: cx + radius * Math.sin(rad), y: cy - radius * Math.cos(rad) };
}

/** The SVG path of an annular wedge between two radii and two angles. */
export function wedgePath(cx: number, cy: number, r0: number, r1: number, from: number, to: number): string {
  const large = to - from > 180 ? 1 : 0;
  const a = polar(cx, cy, r1, from);
  const b = polar(cx, cy, r1, to);
  const c = polar(cx, cy, r0, to);
  const d = polar(cx, cy, r0, from);
  const f = (n: number) => n.toFixed(2);
  return `M${f(a.x)} ${f(a.y)}A${r1} ${r1} 0 ${large} 1 ${f(b.x)} ${f(b.y)}L${f(c.x)} ${f(c.y)}A${r0} ${r0} 0 ${large} 0 ${f(d.x)} ${f(d.y)}Z`;
}

// ---- state and keys --------------------------------------------------------------------

export type RingState =
  | { kind: "closed" }
  | { kind: "ring1"; x: number; y: number }
  | { kind: "ring2"; x: number; y: number; group: string };

export const CLOSED: RingState = { kind: "closed" };

/** What a key (or a pick by pointer) leads to: the next state, and a command to dispatch. */
export interface RingOutcome {
  state: RingState;
  command?: CommandName;
}

/**
 * One key while the ring is open. `items` are the ring 1 items shown (hidden ones filtered out,
 * so their keys do nothing) and `suggestions` the ring 3 suggestions shown.
 */
export function ringKey(state: RingState, key: string, items: readonly RingItem[], suggestions: readonly Suggestion[]): RingOutcome {
  if (state.kind === "closed") return { state };
  if (key === "Escape") return { state: CLOSED };
  if (key === "0" || key === "Backspace") return { state: state.kind === "ring2" ? { kind: "ring1", x: state.x, y: state.y } : CLOSED };
  const suggestion = suggestions.find((s) => s.key === key.toUpperCase());
  if (suggestion) return { state: CLOSED, command: suggestion.command };
  const level = state.kind === "ring2" ? ((items.find((i) => i.id === state.group) as RingGroup | undefined)?.children ?? []) : items;
  const item = level.find((i) => i.key === key);
  if (!item) return { state };
  if (isGroup(item)) return { state: { kind: "ring2", x: state.x, y: state.y, group: item.id } };
  return { state: CLOSED, command: item.id };
}

/** The ring 1 items whose command (or one of whose children's) is shown. */
export function visibleItems(shown: (command: CommandName) => boolean): RingItem[] {
  return RING_ITEMS.flatMap((item): RingItem[] => {
    if (!isGroup(item)) return shown(item.id) ? [item] : [];
    const children = item.children.filter((c) => shown(c.id));
    return children.length > 0 ? [{ ...item, children }] : [];
  });
}

/** Where the ring opens: the window's centre, or in variant "C" at its edge, 8 pixels in. */
export function ringOrigin(variant: RingVariant, edge: RingEdge, width: number, height: number): { x: number; y: number } {
  if (variant !== "C") return { x: width / 2, y: height / 2 };
  return { x: edge === "right" ? width - 8 : 8, y: height / 2 };
}
