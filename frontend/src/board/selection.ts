// Selecting strokes and shapes: the lasso rule, hit tests and the selection box.
import type { BoardPage, ShapeItem, StrokeItem } from "../doc/types";
import { bboxOfXY, boxContains, distToSamples, insideLoop, sampleCount, unionBox, type Box } from "./geometry";
import { shapeTouched } from "./erase";

export interface Selection {
  strokes: ReadonlySet<string>;
  shapes: ReadonlySet<string>;
}

export const EMPTY_SELECTION: Selection = { strokes: new Set(), shapes: new Set() };

export const selectionSize = (s: Selection) => s.strokes.size + s.shapes.size;

/** A stroke is inside when 45 % of its samples are, or else when the mean of its samples is. */
export function strokeInLoop(stroke: StrokeItem, loop: readonly number[], loopBox: Box): boolean {
  const [minX, minY, maxX, maxY] = stroke.bbox;
  if (maxX < loopBox[0] || minX > loopBox[2] || maxY < loopBox[1] || minY > loopBox[3]) return false;
  const n = sampleCount(stroke.points);
  if (n === 0) return false;
  let inside = 0, sx = 0, sy = 0;
  for (let i = 0; i < n; i++) {
    const x = stroke.points[3 * i], y = stroke.points[3 * i + 1];
    sx += x;
    sy += y;
    if (insideLoop(loop, x, y)) inside++;
  }
  return inside >= 0.45 * n || insideLoop(loop, sx / n, sy / n);
}

export function lassoSelect(board: BoardPage, loop: readonly number[]): Selection {
  if (loop.length < 6) return EMPTY_SELECTION;
  const box = bboxOfXY(loop);
  return { strokes: new Set(board.strokes.filter((s) => strokeInLoop(s, loop, box)).map((s) => s.id)), shapes: new Set() };
}

/** Union of the selected strokes' boxes and the selected shapes' points, or null. */
export function selectionBox(board: BoardPage, selection: Selection): Box | null {
  let box: Box | null = null;
  if (selectionSize(selection) === 0) return box;
  for (const s of board.strokes) if (selection.strokes.has(s.id)) box = unionBox(box, s.bbox);
  for (const s of board.shapes) if (selection.shapes.has(s.id)) box = unionBox(box, bboxOfXY(s.points));
  return box;
}

/** The topmost stroke, else the topmost shape, under the point. */
export function hitTest(board: BoardPage, x: number, y: number): Selection {
  for (let i = board.strokes.length - 1; i >= 0; i--) {
    const s = board.strokes[i];
    const tolerance = Math.max(14, 1.6 * s.width);
    if (boxContains(s.bbox, x, y, tolerance) && distToSamples(s.points, x, y) <= tolerance) {
      return { strokes: new Set([s.id]), shapes: new Set() };
    }
  }
  for (let i = board.shapes.length - 1; i >= 0; i--) {
    if (shapeTouched(board.shapes[i], x, y, 14)) return { strokes: new Set(), shapes: new Set([board.shapes[i].id]) };
  }
  return EMPTY_SELECTION;
}

function shiftStroke(s: StrokeItem, dx: number, dy: number): StrokeItem {
  const points = s.points.slice();
  for (let i = 0; i + 2 < points.length; i += 3) {
    points[i] += dx;
    points[i + 1] += dy;
  }
  const [a, b, c, d] = s.bbox;
  return { ...s, points, bbox: [a + dx, b + dy, c + dx, d + dy] };
}

function shiftShape(s: ShapeItem, dx: number, dy: number): ShapeItem {
  return { ...s, points: s.points.map((v, i) => v + (i % 2 === 0 ? dx : dy)) };
}

/** Moves the selected strokes (points and boxes together) and shapes. */
export function moveSelection(board: BoardPage, selection: Selection, dx: number, dy: number): BoardPage {
  if ((dx === 0 && dy === 0) || selectionSize(selection) === 0) return board;
  return {
    ...board,
    strokes: board.strokes.map((s) => (selection.strokes.has(s.id) ? shiftStroke(s, dx, dy) : s)),
    shapes: board.shapes.map((s) => (selection.shapes.has(s.id) ? shiftShape(s, dx, dy) : s)),
  };
}

export function deleteSelected(board: BoardPage, selection: Selection): BoardPage {
  if (selectionSize(selection) === 0) return board;
  const strokes = board.strokes.filter((s) => !selection.strokes.has(s.id));
  const shapes = board.shapes.filter((s) => !selection.shapes.has(s.id));
  return strokes.length === board.strokes.length && shapes.length === board.shapes.length ? board : { ...board, strokes, shapes };
}
