// Paints a paper preset in board units on a 2D surface already scaled by the caller.
import { paperById, type GridSpec, type Locale } from "./presets";

/** The part of a 2D canvas context the paper uses; `fillText` may be absent. */
export interface PaperSurface {
  fillStyle: string | CanvasGradient | CanvasPattern;
  strokeStyle: string | CanvasGradient | CanvasPattern;
  lineWidth: number;
  font: string;
  save(): void;
  restore(): void;
  fillRect(x: number, y: number, w: number, h: number): void;
  beginPath(): void;
  moveTo(x: number, y: number): void;
  lineTo(x: number, y: number): void;
  stroke(): void;
  fillText?: (text: string, x: number, y: number) => void;
}

const LABELS = {
  vi: {
    cornellHeader: "Chủ đề / Ngày",
    cornellCues: "TỪ KHOÁ & CÂU HỎI",
    cornellNotes: "GHI CHÉP CHÍNH",
    cornellSummary: "TÓM TẮT CUỐI TRANG",
    weeklyTitle: "KẾ HOẠCH TUẦN",
    weeklyFooter: "MỤC TIÊU ƯU TIÊN & TỔNG KẾT TUẦN",
    dailyTimeline: "LỊCH NGÀY",
    dailyPriorities: "3 MỤC TIÊU TRỌNG TÂM",
    dailyNotes: "GHI CHÚ MỞ",
    weekdays: ["Thứ 2", "Thứ 3", "Thứ 4", "Thứ 5", "Thứ 6", "Thứ 7", "CN"],
  },
  en: {
    cornellHeader: "Topic / Date",
    cornellCues: "CUES & QUESTIONS",
    cornellNotes: "MAIN NOTES",
    cornellSummary: "SUMMARY",
    weeklyTitle: "WEEKLY PLANNER",
    weeklyFooter: "TOP PRIORITIES & WEEKLY REVIEW",
    dailyTimeline: "DAILY SCHEDULE",
    dailyPriorities: "TOP 3 PRIORITIES",
    dailyNotes: "OPEN NOTES",
    weekdays: ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"],
  },
} as const;

type Labels = (typeof LABELS)[Locale];
const FONT_FAMILY = "system-ui, sans-serif";

// Half-unit offset keeps 1-unit lines crisp.
const crisp = (v: number) => Math.round(v) + 0.5;

function line(g: PaperSurface, x1: number, y1: number, x2: number, y2: number): void {
  g.beginPath();
  g.moveTo(x1, y1);
  g.lineTo(x2, y2);
  g.stroke();
}

function text(g: PaperSurface, value: string, x: number, y: number, color: string, font: string): void {
  if (typeof g.fillText !== "function") return;
  g.fillStyle = color;
  g.font = `${font} ${FONT_FAMILY}`;
  g.fillText(value, x, y);
}

type Drawer<T extends GridSpec["type"]> = (
  g: PaperSurface,
  spec: Extract<GridSpec, { type: T }>,
  w: number,
  h: number,
  labels: Labels,
) => void;

const drawLined: Drawer<"lined"> = (g, spec, w, h) => {
  const spacing = spec.spacing_px ?? 28;
  g.strokeStyle = spec.line_hex ?? "#e2e8f0";
  for (let y = spec.margin_top_px ?? 64; y < h; y += spacing) line(g, 0, crisp(y), w, crisp(y));
  g.strokeStyle = spec.margin_line_hex ?? "#f5b8b8";
  const x = crisp(spec.margin_left_px ?? 88);
  line(g, x, 0, x, h);
};

const drawGrid: Drawer<"grid" | "cartesian"> = (g, spec, w, h) => {
  const s = spec.spacing_px ?? 24;
  const every = spec.major_every ?? 5;
  const colour = (k: number) => (k % every === 0 ? (spec.major_hex ?? "#cbd5e1") : (spec.minor_hex ?? "#e8eef6"));
  for (let k = 0; k * s < w; k++) {
    g.strokeStyle = colour(k);
    line(g, crisp(k * s), 0, crisp(k * s), h);
  }
  for (let k = 0; k * s < h; k++) {
    g.strokeStyle = colour(k);
    line(g, 0, crisp(k * s), w, crisp(k * s));
  }
  if (spec.type === "cartesian") drawAxes(g, spec, w, h);
};

function drawAxes(g: PaperSurface, spec: Extract<GridSpec, { type: "cartesian" }>, w: number, h: number): void {
  const [rx, ry] = spec.origin_ratio ?? [0.5, 0.5];
  const ox = w * rx;
  const oy = h * ry;
  const axis = spec.axis_hex ?? "#334155";
  g.strokeStyle = axis;
  g.lineWidth = 1.6;
  line(g, 0, oy, w, oy);
  line(g, ox, 0, ox, h);
  g.beginPath();
  g.moveTo(w - 10, oy - 5);
  g.lineTo(w - 2, oy);
  g.lineTo(w - 10, oy + 5);
  g.stroke();
  g.beginPath();
  g.moveTo(ox - 5, 10);
  g.lineTo(ox, 2);
  g.lineTo(ox + 5, 10);
  g.stroke();
  const font = "italic 600 13px";
  text(g, "x", w - 18, oy - 10, axis, font);
  text(g, "y", ox + 10, 18, axis, font);
  text(g, "O", ox - 16, oy + 16, axis, font);
}

const drawDots: Drawer<"dots"> = (g, spec, w, h) => {
  const s = spec.spacing_px ?? 24;
  const r = spec.dot_radius_px ?? 1.25;
  g.fillStyle = spec.dot_hex ?? "#cbd5e1";
  for (let y = s; y < h; y += s) for (let x = s; x < w; x += s) g.fillRect(x - r, y - r, 2 * r, 2 * r);
};

const drawCornell: Drawer<"cornell"> = (g, spec, w, h, labels) => {
  const head = spec.header_height_px ?? 84;
  const cue = spec.cue_width_px ?? 300;
  const step = spec.line_spacing_px ?? 30;
  const bottom = h - (spec.summary_height_px ?? 136);
  g.strokeStyle = spec.line_hex ?? "#e2e8f0";
  for (let y = head + step; y < bottom; y += step) line(g, cue, crisp(y), w, crisp(y));
  g.strokeStyle = spec.divider_hex ?? "#94a3b8";
  g.lineWidth = 1.5;
  line(g, 0, head, w, head);
  line(g, cue, head, cue, bottom);
  line(g, 0, bottom, w, bottom);
  const font = "600 11px";
  text(g, labels.cornellHeader, 20, 28, "#64748b", font);
  text(g, labels.cornellCues, 20, head + 22, "#64748b", font);
  text(g, labels.cornellNotes, cue + 20, head + 22, "#64748b", font);
  text(g, labels.cornellSummary, 20, bottom + 22, "#64748b", font);
};

const drawWeekly: Drawer<"planner_weekly"> = (g, spec, w, h, labels) => {
  const n = spec.columns ?? 7;
  const top = spec.header_height_px ?? 78;
  const bottom = h - (spec.footer_height_px ?? 140);
  const col = w / n;
  g.strokeStyle = spec.line_hex ?? "#cbd5e1";
  for (let k = 0; k <= n; k++) line(g, crisp(col * k), top, crisp(col * k), bottom);
  for (const y of [top, top + 30, bottom]) line(g, 0, crisp(y), w, crisp(y));
  const accent = spec.accent_hex ?? "#2563eb";
  text(g, labels.weeklyTitle, 20, 44, accent, "700 14px");
  text(g, labels.weeklyFooter, 20, bottom + 22, accent, "700 14px");
  for (let k = 0; k < n; k++) text(g, labels.weekdays[k % 7], col * k + 12, top + 20, "#334155", "600 12px");
};

const drawDaily: Drawer<"planner_daily"> = (g, spec, w, h, labels) => {
  const start = spec.start_hour ?? 6;
  const hours = Math.max(1, (spec.end_hour ?? 22) - start);
  const t = spec.timeline_width_px ?? 460;
  const pitch = (h - 80) / hours;
  const accent = spec.accent_hex ?? "#2563eb";
  const lineHex = spec.line_hex ?? "#e2e8f0";
  for (let k = 0; k <= hours; k++) {
    const y = 60 + pitch * k;
    g.strokeStyle = lineHex;
    line(g, 0, crisp(y), t, crisp(y));
    text(g, `${String(start + k).padStart(2, "0")}:00`, 10, y - 4, accent, "12px");
  }
  g.strokeStyle = lineHex;
  line(g, crisp(t), 0, crisp(t), h);
  line(g, t, crisp(260), w, crisp(260));
  text(g, labels.dailyTimeline, 12, 34, accent, "700 13px");
  text(g, labels.dailyPriorities, t + 20, 34, accent, "700 13px");
  text(g, labels.dailyNotes, t + 20, 286, "#64748b", "700 13px");
};

type AnyDrawer = (g: PaperSurface, spec: never, w: number, h: number, labels: Labels) => void;

const DRAWERS: Partial<Record<GridSpec["type"], AnyDrawer>> = {
  lined: drawLined,
  grid: drawGrid,
  cartesian: drawGrid,
  dots: drawDots,
  cornell: drawCornell,
  planner_weekly: drawWeekly,
  planner_daily: drawDaily,
};

export function drawPaper(g: PaperSurface, paperId: string, width: number, height: number, locale: Locale): void {
  const preset = paperById(paperId);
  g.save();
  g.fillStyle = preset.background_hex;
  g.fillRect(0, 0, width, height);
  g.lineWidth = 1;
  const spec = preset.grid_spec;
  DRAWERS[spec.type]?.(g, spec as never, width, height, LABELS[locale] ?? LABELS.vi);
  g.restore();
}
