// Drawing of strokes and shapes in board units, on a 2D canvas or any other page surface.
import type { ShapeItem, StrokeItem } from "../doc/types";
import { bboxOfXY } from "./geometry";
import { fitOutline } from "./fitCurves";
import { penOutline, traceOutline } from "./outline";
import type { PageSurface } from "./surface";

/** Outlines of finished strokes by stroke value, kept flat (x, y pairs) for the board and exports alike. */
const outlineOf = new WeakMap<StrokeItem, Float32Array>();
const pathOf = new WeakMap<StrokeItem, Path2D>();

function flatOutline(stroke: StrokeItem, last: boolean): Float32Array {
  const outline = penOutline(stroke.points, stroke.width, last);
  const flat = new Float32Array(2 * outline.length);
  outline.forEach((p, i) => {
    flat[2 * i] = p[0];
    flat[2 * i + 1] = p[1];
  });
  return flat;
}

/** The outline polygon of a pen stroke; cached unless `last` is clear (the stroke in progress). */
export function strokeOutline(stroke: StrokeItem, last = true): Float32Array {
  if (!last) return flatOutline(stroke, false);
  let outline = outlineOf.get(stroke);
  if (!outline) outlineOf.set(stroke, (outline = flatOutline(stroke, true)));
  return outline;
}

/** The strokes drawn by their cached outline (pen strokes of two points or more) whose outline is not cached yet. */
export function strokesWithoutOutline(strokes: readonly StrokeItem[]): StrokeItem[] {
  return strokes.filter((s) => s.tool !== "highlighter" && s.points.length >= 6 && !outlineOf.has(s));
}

/** Caches outlines made elsewhere (the ink worker), `outlines[i]` being that of `strokes[i]`. */
export function keepOutlines(strokes: readonly StrokeItem[], outlines: readonly Float32Array[]): void {
  strokes.forEach((stroke, i) => outlineOf.set(stroke, outlines[i]));
}

function penPath(stroke: StrokeItem, last: boolean): Path2D {
  const build = () => {
    const path = new Path2D();
    traceOutline(path, strokeOutline(stroke, last));
    return path;
  };
  if (!last) return build();
  let path = pathOf.get(stroke);
  if (!path) {
    path = build();
    pathOf.set(stroke, path);
  }
  return path;
}

/** How far a vector outline may stray from the board's: far below what any zoom shows. */
const VECTOR_TOLERANCE = 0.1;

/** Canvases fill a cached Path2D; other surfaces (vector files) take the outline as a few fitted curves. */
function isCanvas(g: PageSurface): g is PageSurface & CanvasRenderingContext2D {
  return typeof Path2D === "function" && "isPointInPath" in g;
}

/** Draws a stroke; `last` is clear only for the stroke in progress (its outline is not cached). */
export function drawStroke(g: PageSurface, stroke: StrokeItem, last = true): void {
  const p = stroke.points;
  const n = Math.floor(p.length / 3);
  if (n === 0) return;
  g.fillStyle = stroke.color;
  g.strokeStyle = stroke.color;
  if (n === 1) {
    g.beginPath();
    g.arc(p[0], p[1], stroke.width / 2, 0, 2 * Math.PI);
    g.fill();
    return;
  }
  if (stroke.tool === "highlighter") {
    g.save();
    g.globalAlpha = 0.34;
    g.lineWidth = Math.max(12, 3.8 * stroke.width);
    g.lineCap = "round";
    g.lineJoin = "round";
    g.beginPath();
    g.moveTo(p[0], p[1]);
    for (let i = 1; i < n; i++) g.lineTo(p[3 * i], p[3 * i + 1]);
    g.stroke();
    g.restore();
    return;
  }
  if (isCanvas(g)) return g.fill(penPath(stroke, last));
  g.beginPath();
  fitOutline(g, strokeOutline(stroke, last), VECTOR_TOLERANCE);
  g.fill();
}

function twoPointPath(g: PageSurface, kind: string, points: readonly number[], width: number): boolean {
  const [x1, y1, x2, y2] = points;
  const [minX, minY, maxX, maxY] = bboxOfXY(points.slice(0, 4));
  const cx = (minX + maxX) / 2, cy = (minY + maxY) / 2;
  switch (kind) {
    case "line":
    case "arrow": {
      g.moveTo(x1, y1);
      g.lineTo(x2, y2);
      if (kind === "arrow") {
        const head = Math.max(12, 3.8 * width);
        const angle = Math.atan2(y2 - y1, x2 - x1);
        for (const side of [-1, 1]) {
          g.moveTo(x2, y2);
          g.lineTo(x2 - head * Math.cos(angle + (side * Math.PI) / 6), y2 - head * Math.sin(angle + (side * Math.PI) / 6));
        }
      }
      return true;
    }
    case "rect":
      g.rect(minX, minY, maxX - minX, maxY - minY);
      return true;
    case "ellipse":
      g.ellipse(cx, cy, Math.max(1, (maxX - minX) / 2), Math.max(1, (maxY - minY) / 2), 0, 0, 2 * Math.PI);
      return true;
    case "triangle":
      g.moveTo(cx, minY);
      g.lineTo(maxX, maxY);
      g.lineTo(minX, maxY);
      g.closePath();
      return true;
    case "diamond":
      g.moveTo(cx, minY);
      g.lineTo(maxX, cy);
      g.lineTo(cx, maxY);
      g.lineTo(minX, cy);
      g.closePath();
      return true;
    default:
      return false;
  }
}

/** Draws a shape; `kind` overrides the stored kind (the shape tool previews "polygon" as "rect"). */
export function drawShape(g: PageSurface, shape: ShapeItem, kind: string = shape.kind): void {
  g.save();
  g.beginPath();
  let known = true;
  if (kind === "polygon") {
    const p = shape.points;
    g.moveTo(p[0], p[1]);
    for (let i = 2; i + 1 < p.length; i += 2) g.lineTo(p[i], p[i + 1]);
    g.closePath();
  } else {
    known = shape.points.length >= 4 && twoPointPath(g, kind, shape.points, shape.width);
  }
  if (known) {
    if (shape.fill && kind !== "line" && kind !== "arrow") {
      g.fillStyle = shape.fill;
      g.fill();
    }
    g.strokeStyle = shape.color;
    g.lineWidth = shape.width;
    g.lineCap = "round";
    g.lineJoin = "round";
    g.setLineDash(shape.dashed ? [8, 6] : []);
    g.stroke();
  }
  g.restore();
}
