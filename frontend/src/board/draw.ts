// Drawing of strokes and shapes on a 2D context in board units.
import type { ShapeItem, StrokeItem } from "../doc/types";
import { bboxOfXY } from "./geometry";
import { penOutline, traceOutline } from "./outline";

const pathOf = new WeakMap<StrokeItem, Path2D>();

function penPath(stroke: StrokeItem, last: boolean): Path2D {
  const build = () => {
    const path = new Path2D();
    traceOutline(path, penOutline(stroke.points, stroke.width, last));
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

/** Draws a stroke; `last` is clear only for the stroke in progress (its outline is not cached). */
export function drawStroke(g: CanvasRenderingContext2D, stroke: StrokeItem, last = true): void {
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
  g.fill(penPath(stroke, last));
}

function twoPointPath(g: CanvasRenderingContext2D, kind: string, points: readonly number[], width: number): boolean {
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
export function drawShape(g: CanvasRenderingContext2D, shape: ShapeItem, kind: string = shape.kind): void {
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
