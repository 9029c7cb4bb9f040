// The layout of a graph frame: grid, ticks, axes, the curves and their marked points.
//
// A curve is never joined across a pole or a jump: it breaks at every break the analysis finds,
// and where two neighbouring samples still differ by more than a few pixels the segment is halved
// (into the half that holds the change) to a fixed depth — a jump survives the halving, a steep
// continuous stretch (atan(1000x), x^15) does not. The test reads unclamped values: two clamped
// ends on both sides of a pole would otherwise look like an ordinary segment.
import type { GraphFunction, GraphView } from "../doc/types";
import { analyse, type Analysis } from "./analysis";
import type { Fn } from "./compile";
import { formatPoint, formatRounded } from "./format";
import { emptyLayout, type Layout } from "./layout";
import { finite, niceStep } from "./numerics";
import { prepare, type Prepared } from "./prepared";

const MAX_GRID_LINES = 200;
const MARK_STEPS = 800;
const JUMP_PIXELS = 4;
const SPLIT_DEPTH = 14;
const MARK_SPACING = 2;

export interface GraphInput {
  width: number;
  height: number;
  view: GraphView;
  functions: readonly GraphFunction[];
}

/** The analysis graphLayout marks and cuts a function's curve by, for a view. */
export type Analyses = (prepared: Prepared, expr: string, view: GraphView) => Analysis;

/** The analysis of the view itself: what a frame at rest shows. */
const ofTheView: Analyses = (prepared, _expr, view) => analyse(prepared, view.xMin, view.xMax, MARK_STEPS);

/**
 * Analyses for one drag of a frame: each function is analysed once over three view widths around
 * the view, on a grid as dense as the view's, and that analysis serves every view inside it, so a
 * pan does not analyse the same function again on every frame. Marks outside the view are not
 * placed, and breaks outside it cut nothing.
 */
export function panAnalyses(): Analyses {
  const kept = new Map<string, Analysis>();
  return (prepared, expr, view) => {
    const hit = kept.get(expr);
    if (hit && hit.a <= view.xMin && hit.b >= view.xMax) return hit;
    const width = view.xMax - view.xMin;
    const analysis = analyse(prepared, view.xMin - width, view.xMax + width, 3 * MARK_STEPS);
    kept.set(expr, analysis);
    return analysis;
  };
}

interface Mapping {
  X: (x: number) => number;
  Y: (y: number) => number;
}

function mapping(width: number, height: number, view: GraphView): Mapping {
  const sx = width / (view.xMax - view.xMin);
  const sy = height / (view.yMax - view.yMin);
  return { X: (x) => (x - view.xMin) * sx, Y: (y) => height - (y - view.yMin) * sy };
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

/** Multiples of `step` within [lo, hi], at most the grid's limit. */
function multiples(lo: number, hi: number, step: number): number[] {
  const out: number[] = [];
  for (let k = Math.ceil(lo / step); k * step <= hi && out.length < MAX_GRID_LINES; k++) out.push(k * step);
  return out;
}

function gridAndAxes(layout: Layout, view: GraphView, m: Mapping): void {
  const { width: W, height: H } = layout;
  const ax = clamp(m.X(0), 0, W);
  const ay = clamp(m.Y(0), 0, H);
  const xStep = niceStep(view.xMax - view.xMin, Math.max(4, Math.round(W / 70)));
  const yStep = niceStep(view.yMax - view.yMin, Math.max(4, Math.round(H / 60)));
  for (const x of multiples(view.xMin, view.xMax, xStep)) {
    const X = m.X(x);
    layout.lines.push({ x1: X, y1: 0, x2: X, y2: H, tone: "grid" });
    if (Math.abs(x) > xStep / 2) layout.texts.push({ x: X, y: Math.min(H - 4, ay + 14), text: formatRounded(x), anchor: "middle", tone: "tick" });
  }
  const yAnchor = ax - 4 < 20 ? "start" : "end";
  for (const y of multiples(view.yMin, view.yMax, yStep)) {
    const Y = m.Y(y);
    layout.lines.push({ x1: 0, y1: Y, x2: W, y2: Y, tone: "grid" });
    if (Math.abs(y) > yStep / 2) layout.texts.push({ x: Math.max(4, ax - 4), y: Y + 4, text: formatRounded(y), anchor: yAnchor, tone: "tick" });
  }
  layout.lines.push({ x1: 0, y1: ay, x2: W, y2: ay, tone: "axis" }, { x1: ax, y1: 0, x2: ax, y2: H, tone: "axis" });
  layout.texts.push({ x: W - 6, y: ay - 6, text: "x", anchor: "end", tone: "label" }, { x: ax + 6, y: 12, text: "y", anchor: "start", tone: "label" });
  if (view.xMin < 0 && view.xMax > 0 && view.yMin < 0 && view.yMax > 0) {
    layout.texts.push({ x: ax - 4, y: ay + 14, text: "O", anchor: "end", tone: "label" });
  }
}

/** Whether the function jumps between x0 and x1 rather than climbing steeply: halves towards the change. */
function jumpsBetween(f: Fn, m: Mapping, x0: number, y0: number, x1: number, y1: number): boolean {
  for (let depth = 0; depth < SPLIT_DEPTH; depth++) {
    if (Math.abs(m.Y(y1) - m.Y(y0)) <= JUMP_PIXELS) return false;
    const xm = (x0 + x1) / 2;
    const ym = f(xm);
    if (!finite(ym)) return true;
    if (Math.abs(ym - y0) >= Math.abs(y1 - ym)) [x1, y1] = [xm, ym];
    else [x0, y0] = [xm, ym];
  }
  return Math.abs(m.Y(y1) - m.Y(y0)) > JUMP_PIXELS;
}

/** The curve of f as pieces of flat screen points. */
export function curvePieces(f: Fn, analysis: Analysis, width: number, height: number, view: GraphView): number[][] {
  const m = mapping(width, height, view);
  const range = view.yMax - view.yMin;
  const [lo, hi] = [view.yMin - 10 * range, view.yMax + 10 * range];
  const n = Math.max(200, Math.round(width));
  const breaks = analysis.breaks.filter((b) => b.kind !== "hole").map((b) => b.x);
  const pieces: number[][] = [];
  let piece: number[] = [];
  let next = 0;
  const cut = () => {
    if (piece.length >= 4) pieces.push(piece);
    piece = [];
  };
  let px = NaN;
  let py = NaN;
  for (let i = 0; i <= n; i++) {
    const x = i === n ? view.xMax : view.xMin + ((view.xMax - view.xMin) * i) / n;
    const y = f(x);
    // A break in (previous sample, x] ends the piece; a defined jump's value starts the next one.
    let crossed = false;
    while (next < breaks.length && breaks[next] <= x) {
      if (breaks[next] > px || Number.isNaN(px)) crossed = true;
      next++;
    }
    if (!finite(y)) {
      cut();
    } else {
      // Both ends beyond the same edge of the view: whatever joins them is out of sight.
      const hidden = (py > view.yMax && y > view.yMax) || (py < view.yMin && y < view.yMin);
      if (piece.length > 0 && (crossed || (!hidden && jumpsBetween(f, m, px, py, x, y)))) cut();
      piece.push(m.X(x), m.Y(clamp(y, lo, hi)));
    }
    px = x;
    py = y;
  }
  cut();
  return pieces;
}

function marks(fn: GraphFunction, f: Fn, analysis: Analysis, view: GraphView, m: Mapping, layout: Layout): void {
  const placed: [number, number][] = [];
  // Noise-sized coordinates (an extremum found 1e-12 off 0) show as 0.
  const tidy = (v: number, scale: number) => (Math.abs(v) <= 1e-9 * scale ? 0 : v);
  const xScale = view.xMax - view.xMin;
  const yScale = view.yMax - view.yMin;
  const place = (x: number, y: number, label: string) => {
    if (x < view.xMin || x > view.xMax || y < view.yMin || y > view.yMax) return;
    const X = m.X(x);
    const Y = m.Y(y);
    if (placed.some(([u, v]) => Math.hypot(u - X, v - Y) <= MARK_SPACING)) return;
    placed.push([X, Y]);
    layout.dots.push({ x: X, y: Y, color: fn.color, label });
  };
  const point = (x: number, y: number) => formatPoint(tidy(x, xScale), tidy(y, yScale));
  for (const x of analysis.roots) place(x, 0, point(x, 0));
  const y0 = f(0);
  if (finite(y0)) place(0, y0, point(0, y0));
  for (const e of analysis.extrema) place(e.x, e.y, `${e.kind === "max" ? "CĐ" : "CT"} ${point(e.x, e.y)}`);
}

export function graphLayout(input: GraphInput, analyses: Analyses = ofTheView): Layout {
  const { width, height, view } = input;
  const layout = emptyLayout(width, height);
  const m = mapping(width, height, view);
  gridAndAxes(layout, view, m);
  for (const fn of input.functions) {
    if (fn.hidden || fn.expr.trim() === "") continue;
    const prepared = prepare(fn.expr);
    if (!prepared.ok) {
      layout.errors.push({ fnId: fn.id, message: prepared.error.message });
      continue;
    }
    const { f } = prepared.value;
    const analysis = analyses(prepared.value, fn.expr, view);
    for (const points of curvePieces(f, analysis, width, height, view)) layout.curves.push({ points, color: fn.color });
    marks(fn, f, analysis, view, m, layout);
  }
  return layout;
}
