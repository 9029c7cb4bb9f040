// A drawing of a graph or a variation table as plain data, shown as SVG by the widgets and
// painted onto a canvas for exports, so that both show the same thing.

export type LineTone = "grid" | "axis" | "rule" | "arrow";
export type TextTone = "tick" | "label" | "value" | "head";
export type Anchor = "start" | "middle" | "end";

export interface LayoutLine {
  x1: number;
  y1: number;
  x2: number;
  y2: number;
  tone: LineTone;
}

export interface LayoutText {
  x: number;
  y: number;
  text: string;
  anchor: Anchor;
  tone: TextTone;
}

export interface LayoutCurve {
  /** Flat x, y pairs. */
  points: number[];
  color: string;
}

export interface LayoutDot {
  x: number;
  y: number;
  color: string;
  label: string;
}

export interface Layout {
  width: number;
  height: number;
  lines: LayoutLine[];
  texts: LayoutText[];
  curves: LayoutCurve[];
  dots: LayoutDot[];
  errors: { fnId: string; message: string }[];
}

export const LINE_STYLE: Record<LineTone, { color: string; width: number }> = {
  grid: { color: "#e2e8f0", width: 1 },
  axis: { color: "#334155", width: 1.4 },
  rule: { color: "#334155", width: 1 },
  arrow: { color: "#334155", width: 1.4 },
};

export const TEXT_STYLE: Record<TextTone, { font: string; color: string }> = {
  tick: { font: "11px sans-serif", color: "#475569" },
  label: { font: "italic 14px serif", color: "#0f172a" },
  value: { font: "14px serif", color: "#0f172a" },
  head: { font: "italic bold 15px serif", color: "#0f172a" },
};

export const CURVE_WIDTH = 2.2;
export const DOT_RADIUS = 3.5;
const ARROW_HEAD = 7;
const ARROW_ANGLE = 0.4;

/** The two strokes of an arrow head at the end of a line. */
export function arrowHead(line: LayoutLine): [number, number, number, number][] {
  const angle = Math.atan2(line.y2 - line.y1, line.x2 - line.x1) + Math.PI;
  return [-ARROW_ANGLE, ARROW_ANGLE].map((turn) => [
    line.x2,
    line.y2,
    line.x2 + ARROW_HEAD * Math.cos(angle + turn),
    line.y2 + ARROW_HEAD * Math.sin(angle + turn),
  ]);
}

export function emptyLayout(width: number, height: number): Layout {
  return { width, height, lines: [], texts: [], curves: [], dots: [], errors: [] };
}
