// The small drawing surface a page is painted on: the part of a 2D canvas context that the
// paper, the ink and the items' painters use. A canvas is one; the PDF page writer is another,
// so whatever keeps to these calls comes out as vector paths and real text.
import type { PaperSurface } from "../paper/drawPaper";
import type { PathSink } from "./outline";

export interface PageSurface extends PaperSurface, PathSink {
  globalAlpha: number;
  lineCap: CanvasLineCap;
  lineJoin: CanvasLineJoin;
  textAlign: CanvasTextAlign;
  translate(x: number, y: number): void;
  scale(x: number, y: number): void;
  lineTo(x: number, y: number): void;
  bezierCurveTo(c1x: number, c1y: number, c2x: number, c2y: number, x: number, y: number): void;
  arc(x: number, y: number, r: number, start: number, end: number, counterclockwise?: boolean): void;
  ellipse(x: number, y: number, rx: number, ry: number, rotation: number, start: number, end: number, counterclockwise?: boolean): void;
  rect(x: number, y: number, w: number, h: number): void;
  strokeRect(x: number, y: number, w: number, h: number): void;
  fill(): void;
  clip(): void;
  setLineDash(segments: number[]): void;
  fillText(text: string, x: number, y: number, maxWidth?: number): void;
  measureText(text: string): { width: number };
}
