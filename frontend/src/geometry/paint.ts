// Paints a board's construction for exports with plain path and text calls only, so that any
// target that offers those (a canvas, a PDF page writer) can take it.
import type { BoardPage } from "../doc/types";
import { evaluated } from "./evaluate";
import { figures, LOOK, pageWindow, type Figure } from "./figures";

export type PathPainter = Pick<
  CanvasRenderingContext2D,
  "save" | "restore" | "beginPath" | "moveTo" | "lineTo" | "arc" | "closePath" | "stroke" | "fill" | "fillText" | "strokeStyle" | "fillStyle" | "lineWidth" | "lineCap" | "lineJoin" | "font"
>;

function paintShape(g: PathPainter, f: Figure): void {
  g.beginPath();
  switch (f.kind) {
    case "line":
      g.moveTo(f.x1, f.y1);
      g.lineTo(f.x2, f.y2);
      break;
    case "circle":
      g.arc(f.cx, f.cy, f.r, 0, 2 * Math.PI);
      break;
    case "polygon":
      g.moveTo(f.points[0], f.points[1]);
      for (let i = 2; i + 1 < f.points.length; i += 2) g.lineTo(f.points[i], f.points[i + 1]);
      g.closePath();
      g.fillStyle = LOOK.polygonFill;
      g.fill();
      break;
    case "point":
      return;
  }
  g.strokeStyle = f.color;
  g.stroke();
}

function paintPoint(g: PathPainter, f: Figure): void {
  if (f.kind !== "point") return;
  g.beginPath();
  g.arc(f.x, f.y, f.r, 0, 2 * Math.PI);
  g.fillStyle = f.color;
  g.fill();
  if (f.label !== "") g.fillText(f.label, f.x + LOOK.labelDx, f.y + LOOK.labelDy);
}

/** Draws the construction of `board` in board units onto `g` (already set to the page's transform). */
export function paintGeometry(g: PathPainter, board: BoardPage): void {
  if (board.geometry.length === 0) return;
  const { shapes, points } = figures(board.geometry, evaluated(board.geometry), pageWindow(board.width, board.height), new Set());
  g.save();
  g.lineWidth = LOOK.lineWidth;
  g.lineCap = "round";
  g.lineJoin = "round";
  g.font = `italic ${LOOK.labelSize}px ${LOOK.labelFont}`;
  for (const f of shapes) paintShape(g, f);
  for (const f of points) paintPoint(g, f);
  g.restore();
}
