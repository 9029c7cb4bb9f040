// The variation table ("bảng biến thiên") of f on [xMin, xMax]: its points, the sign of f′ between
// them, the values at two levels with arrows, and double bars where f is undefined.
import { analyse, type Analysis } from "./analysis";
import type { Fn } from "./compile";
import { formatRounded } from "./format";
import { emptyLayout, type Layout } from "./layout";
import { derivative, finite } from "./numerics";
import { prepare } from "./prepared";

export const TABLE_NOTE = "Giá trị tính gần đúng, làm tròn 3 chữ số.";

/**
 * "end": xMin, xMax or a domain edge where f has a value (sqrt x at 0); "critical": an extremum;
 * "break": f undefined there (double bar) with its one-sided limits; "jump": f defined there but
 * its limits differ (floor), shown like a break under a single bar.
 */
export interface TablePoint {
  x: number;
  type: "end" | "critical" | "break" | "jump";
  value: number;
  left: number;
  right: number;
}

/** "+", "−", "0" (constant) or "" where f has no values. */
export type TableSign = "+" | "−" | "0" | "";

export interface VarTable {
  points: TablePoint[];
  /** signs[k] is the sign between points k and k + 1. */
  signs: TableSign[];
}

function intervalSign(f: Fn, p: number, q: number): TableSign {
  if (!finite(f((p + q) / 2))) return "";
  let best = 0;
  for (const t of [0.25, 0.5, 0.75]) {
    const d = derivative(f, p + (q - p) * t, q - p);
    if (finite(d) && Math.abs(d) > Math.abs(best)) best = d;
  }
  return best > 0 ? "+" : best < 0 ? "−" : "0";
}

/** The table's points and signs from an analysis of f on [a, b]. */
export function varTable(f: Fn, analysis: Analysis): VarTable {
  const { a, b } = analysis;
  const tolerance = (b - a) * 1e-6;
  const raw: TablePoint[] = [];
  const endAt = (x: number, outsideLeft: boolean): TablePoint | null => {
    const value = f(x);
    if (finite(value)) return { x, type: "end", value, left: NaN, right: NaN };
    const br = analysis.breaks.find((candidate) => candidate.x === x);
    const limit = br ? (outsideLeft ? br.right : br.left) : NaN;
    if (Number.isNaN(limit)) return null;
    return { x, type: "break", value: NaN, left: outsideLeft ? NaN : limit, right: outsideLeft ? limit : NaN };
  };
  const first = endAt(a, true);
  if (first) raw.push(first);
  for (const br of analysis.breaks) {
    if (br.x <= a || br.x >= b) continue;
    if (br.defined && br.kind === "edge") raw.push({ x: br.x, type: "end", value: br.value, left: NaN, right: NaN });
    else if (!Number.isNaN(br.left) || !Number.isNaN(br.right)) {
      raw.push({ x: br.x, type: br.defined ? "jump" : "break", value: br.value, left: br.left, right: br.right });
    }
  }
  for (const e of analysis.extrema) raw.push({ x: e.x, type: "critical", value: e.y, left: NaN, right: NaN });
  const last = endAt(b, false);
  if (last) raw.push(last);
  raw.sort((p, q) => p.x - q.x);
  const points: TablePoint[] = [];
  for (const point of raw) {
    const previous = points[points.length - 1];
    if (previous && point.x - previous.x <= tolerance) {
      if (point.type === "break" || point.type === "jump") points[points.length - 1] = point;
    } else points.push(point);
  }
  const signs = points.slice(1).map((point, k) => intervalSign(f, points[k].x, point.x));
  return { points, signs };
}

// Geometry of the table (board units).
const HEAD_WIDTH = 56;
const ROW = { x: [0, 32], d: [32, 64], y: [64, 160] } as const;
const TOP = 84;
const BOTTOM = 150;
const MIDDLE = 117;
const TABLE_HEIGHT = 160;
const NOTE_HEIGHT = 24;
/** Rough width of a value's text, for placing arrow ends beside it. */
const textWidth = (text: string) => text.length * 7.5;

type Level = "top" | "bottom" | "middle";
const LEVEL_Y: Record<Level, number> = { top: TOP, bottom: BOTTOM, middle: MIDDLE };

const riseLevel = (sign: TableSign, atEnd: boolean): Level =>
  sign === "0" ? "middle" : (sign === "+") === atEnd ? "top" : "bottom";

/** The level of a value given the signs on its left and right ("" where there is none). */
function levelOf(value: number, left: TableSign, right: TableSign): Level {
  if (value === Infinity) return "top";
  if (value === -Infinity) return "bottom";
  if (left === "" && right === "") return "middle";
  if (left === "") return riseLevel(right, false);
  if (right === "") return riseLevel(left, true);
  if (left === "0" && right === "0") return "middle";
  return left === "+" || right === "−" ? "top" : "bottom";
}

export function varTableLayout(expr: string, xMin: number, xMax: number, width: number): Layout {
  const layout = emptyLayout(width, TABLE_HEIGHT + NOTE_HEIGHT);
  const prepared = prepare(expr);
  if (!prepared.ok) {
    layout.errors.push({ fnId: "", message: prepared.error.message });
    layout.texts.push({ x: 8, y: 24, text: prepared.error.message, anchor: "start", tone: "value" });
    return layout;
  }
  const { f } = prepared.value;
  const table = varTable(f, analyse(prepared.value, xMin, xMax));
  frame(layout, width);
  const { points, signs } = table;
  const n = points.length;
  const column = (k: number) => HEAD_WIDTH + 44 + (k * (width - HEAD_WIDTH - 88)) / Math.max(1, n - 1);
  const text = (x: number, y: number, value: string, anchor: "start" | "middle" | "end") =>
    layout.texts.push({ x, y, text: value, anchor, tone: "value" });
  // Where each interval's arrow starts and ends: [x, y] beside the values at its two points.
  const starts: ([number, number] | null)[] = [];
  const ends: ([number, number] | null)[] = [];
  points.forEach((point, k) => {
    const x = column(k);
    const signLeft = k > 0 ? signs[k - 1] : "";
    const signRight = k < n - 1 ? signs[k] : "";
    text(x, 21, formatRounded(point.x), "middle");
    if (point.type === "critical") text(x, 53, "0", "middle");
    if (point.type === "break" || point.type === "jump") {
      const bars = point.type === "break" ? [x - 2, x + 2] : [x];
      for (const bx of bars) layout.lines.push({ x1: bx, y1: ROW.d[0], x2: bx, y2: ROW.y[1], tone: "rule" });
      const leftText = Number.isNaN(point.left) ? null : formatRounded(point.left);
      const rightText = Number.isNaN(point.right) ? null : formatRounded(point.right);
      const leftY = LEVEL_Y[levelOf(point.left, signLeft, "")];
      const rightY = LEVEL_Y[levelOf(point.right, "", signRight)];
      if (leftText) text(x - 6, leftY, leftText, "end");
      if (rightText) text(x + 6, rightY, rightText, "start");
      ends.push(leftText ? [x - 10 - textWidth(leftText), leftY] : null);
      starts.push(rightText ? [x + 10 + textWidth(rightText), rightY] : null);
    } else {
      const valueText = formatRounded(point.value);
      const y = LEVEL_Y[levelOf(point.value, signLeft, signRight)];
      text(x, y, valueText, "middle");
      const half = textWidth(valueText) / 2 + 6;
      ends.push([x - half, y]);
      starts.push([x + half, y]);
    }
  });
  signs.forEach((sign, k) => {
    if (sign === "") return;
    text((column(k) + column(k + 1)) / 2, 53, sign, "middle");
    const from = starts[k];
    const to = ends[k + 1];
    if (!from || !to) return;
    let [y1, y2] = [from[1], to[1]];
    if (y1 === y2 && sign !== "0") [y1, y2] = sign === "+" ? [BOTTOM, TOP] : [TOP, BOTTOM];
    // Arrows run between the text lines: from under a top value, to above a bottom one.
    const lift = (y: number) => (y === TOP ? y + 6 : y === BOTTOM ? y - 16 : y - 5);
    layout.lines.push({ x1: from[0], y1: lift(y1), x2: to[0], y2: lift(y2), tone: "arrow" });
  });
  layout.texts.push({ x: 0, y: TABLE_HEIGHT + 17, text: TABLE_NOTE, anchor: "start", tone: "tick" });
  return layout;
}

function frame(layout: Layout, width: number): void {
  const rule = (x1: number, y1: number, x2: number, y2: number) => layout.lines.push({ x1, y1, x2, y2, tone: "rule" });
  rule(0, 0, width, 0);
  rule(0, TABLE_HEIGHT, width, TABLE_HEIGHT);
  rule(0, 0, 0, TABLE_HEIGHT);
  rule(width, 0, width, TABLE_HEIGHT);
  rule(0, ROW.d[0], width, ROW.d[0]);
  rule(0, ROW.y[0], width, ROW.y[0]);
  rule(HEAD_WIDTH, 0, HEAD_WIDTH, TABLE_HEIGHT);
  const head = (y: number, label: string) => layout.texts.push({ x: HEAD_WIDTH / 2, y, text: label, anchor: "middle", tone: "head" });
  head(21, "x");
  head(53, "y'");
  head(117, "y");
}
