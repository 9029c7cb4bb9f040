// What the board shows of a construction: one figure per defined, visible object, in board units,
// with its colour and size. Lines are cut to their visible extent: the parameter range clipped to
// a window (the page centre ± the page diagonal, or a window around the view on the infinite
// board). Both the SVG layer and the export painter draw these figures and nothing else, so a
// number that is not finite never reaches either.
import type { Evaluation, LineShape } from "./evaluate";
import { isHidden, type StoredObject } from "./objects";

export const LOOK = {
  lineWidth: 2,
  lineColor: "#1d4ed8",
  polygonFill: "rgba(29, 78, 216, 0.06)",
  freePoint: "#0f172a",
  definedPoint: "#475569",
  highlight: "#f59e0b",
  pointRadius: 4.5,
  highlightGrowth: 2,
  labelDx: 7,
  labelDy: -7,
  labelSize: 16,
  labelFont: "serif",
} as const;

/** Lines are drawn over the part of their range within `r` of (cx, cy). */
export interface ClipWindow {
  cx: number;
  cy: number;
  r: number;
}

export type Figure =
  | { id: string; kind: "line"; x1: number; y1: number; x2: number; y2: number; color: string }
  | { id: string; kind: "circle"; cx: number; cy: number; r: number; color: string }
  | { id: string; kind: "polygon"; points: readonly number[]; color: string }
  | { id: string; kind: "point"; x: number; y: number; r: number; color: string; label: string };

export interface Figures {
  /** Lines, circles and polygons, in list order. */
  shapes: Figure[];
  /** Points, in list order, drawn above the shapes. */
  points: Figure[];
}

export function pageWindow(width: number, height: number): ClipWindow {
  return { cx: width / 2, cy: height / 2, r: Math.hypot(width, height) };
}

export interface ViewCamera {
  zoom: number;
  panX: number;
  panY: number;
  width: number;
  height: number;
}

/** The board rectangle the view shows. */
export function viewRect(camera: ViewCamera): { x: number; y: number; width: number; height: number } {
  return { x: -camera.panX / camera.zoom, y: -camera.panY / camera.zoom, width: camera.width / camera.zoom, height: camera.height / camera.zoom };
}

/**
 * A window around the view on the infinite board, reaching well beyond it on every side. Its size
 * is the view's diagonal rounded up to a power of two and its centre is snapped to a grid of half
 * that size, so that panning and zooming change it only now and then (and lines are recomputed
 * only then), while no line ever ends inside the view.
 */
export function viewWindow(camera: ViewCamera): ClipWindow {
  const view = viewRect(camera);
  const size = 2 ** Math.ceil(Math.log2(Math.max(1, Math.hypot(view.width, view.height))));
  const step = size / 2;
  const snap = (v: number) => Math.round(v / step) * step;
  return { cx: snap(view.x + view.width / 2), cy: snap(view.y + view.height / 2), r: 2 * size };
}

const finite = (...values: number[]) => values.every(Number.isFinite);

function visibleExtent(l: LineShape, w: ClipWindow): [number, number, number, number] | null {
  const middle = (w.cx - l.px) * l.dx + (w.cy - l.py) * l.dy;
  const t0 = Math.max(l.tMin, middle - w.r);
  const t1 = Math.min(l.tMax, middle + w.r);
  if (!(t0 <= t1)) return null;
  const ends: [number, number, number, number] = [l.px + t0 * l.dx, l.py + t0 * l.dy, l.px + t1 * l.dx, l.py + t1 * l.dy];
  return finite(...ends) ? ends : null;
}

/** The figures of a construction; `highlighted` ids (selected, pending) are drawn in amber. */
export function figures(objects: readonly StoredObject[], evaluation: Evaluation, window: ClipWindow, highlighted: ReadonlySet<string>): Figures {
  const shapes: Figure[] = [];
  const points: Figure[] = [];
  objects.forEach((o, index) => {
    const shape = evaluation.at[index];
    if (!shape || isHidden(o)) return;
    const id = o.id;
    const lit = highlighted.has(id);
    const own = typeof o.color === "string" ? o.color : undefined;
    const color = lit ? LOOK.highlight : (own ?? LOOK.lineColor);
    switch (shape.kind) {
      case "point": {
        const r = LOOK.pointRadius + (lit ? LOOK.highlightGrowth : 0);
        const base = o.kind === "point" ? (own ?? LOOK.freePoint) : LOOK.definedPoint;
        points.push({ id, kind: "point", x: shape.x, y: shape.y, r, color: lit ? LOOK.highlight : base, label: shape.label });
        return;
      }
      case "line": {
        const ends = visibleExtent(shape, window);
        if (ends) shapes.push({ id, kind: "line", x1: ends[0], y1: ends[1], x2: ends[2], y2: ends[3], color });
        return;
      }
      case "circle":
        shapes.push({ id, kind: "circle", cx: shape.cx, cy: shape.cy, r: shape.r, color });
        return;
      case "polygon":
        shapes.push({ id, kind: "polygon", points: shape.points.flatMap((p) => [p.x, p.y]), color });
        return;
    }
  });
  return { shapes, points };
}

/**
 * Whether two figures look the same wherever they lie: kind, colour, and a point's size and label.
 * Where they lie is written separately (see placement.ts).
 */
export function sameLook(a: Figure, b: Figure): boolean {
  if (a.kind !== b.kind || a.id !== b.id || a.color !== b.color) return false;
  return a.kind !== "point" || (b.kind === "point" && a.r === b.r && a.label === b.label);
}
