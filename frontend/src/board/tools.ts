// The board tools as small state machines driven by the engine with board-unit samples.
import { appendItem, currentBoard, updateCurrentBoard } from "../doc/document";
import { newId } from "../doc/ids";
import type { BoardPage, LessonDocument, ShapeItem, ShapeKind, StrokeItem } from "../doc/types";
import { eraseAt, pathSteps, type EraserMode } from "./erase";
import { bboxOfSamples, boxContains } from "./geometry";
import { recognizeShape } from "./recognizer";
import type { WetState } from "./scene";
import { hitTest, lassoSelect, moveSelection, selectionBox, selectionSize, type Selection } from "./selection";
import { smoothSamples } from "./smoothing";

export const TOOL_IDS = ["pen", "smart-pen", "highlighter", "eraser", "lasso", "select", "shape", "text", "pan", "geometry", "laser"] as const;
export type ToolId = (typeof TOOL_IDS)[number];

export interface Style {
  color: string;
  width: number;
  shapeKind: ShapeKind;
  eraserMode: EraserMode;
}

export type ToolEvent =
  | { type: "place-text"; x: number; y: number }
  | { type: "smart-stroke"; strokeId: string }
  | { type: "lasso-done"; count: number }
  | { type: "straightened"; kind: string };

/** A sample in board units with its screen position and time. */
export interface BoardPoint {
  x: number;
  y: number;
  pressure: number;
  sx: number;
  sy: number;
  t: number;
}

/** What tools may use of the engine. */
export interface ToolContext {
  readonly doc: LessonDocument;
  readonly style: Style;
  readonly wet: WetState;
  readonly zoom: number;
  selection: Selection;
  commit(doc: LessonDocument): void;
  appendStroke(stroke: StrokeItem): void;
  begin(label: string): void;
  commitTransaction(): void;
  abortTransaction(): void;
  panBy(dx: number, dy: number): void;
  emit(event: ToolEvent): void;
  redrawWet(): void;
  now(): number;
}

export interface BoardTool {
  down(p: BoardPoint): void;
  move(p: BoardPoint): void;
  up(p: BoardPoint): void;
  cancel(): void;
  /** Pointer moves with nothing pressed (the eraser's circle follows them). */
  hover?(p: BoardPoint | null): void;
}

const HOLD_MS = 550;
const REARM_DISTANCE = 4;

class InkTool implements BoardTool {
  private stroke: StrokeItem | null = null;
  private shape: ShapeItem | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private armedAt = { x: 0, y: 0 };

  constructor(
    private readonly c: ToolContext,
    private readonly kind: "pen" | "smart-pen" | "highlighter",
  ) {}

  down(p: BoardPoint): void {
    this.cancel();
    const { color, width } = this.c.style;
    this.stroke = {
      id: newId("st"),
      tool: this.kind === "highlighter" ? "highlighter" : "pen",
      color,
      width,
      layer: "base",
      bbox: [p.x, p.y, p.x, p.y],
      points: [p.x, p.y, p.pressure],
    };
    this.c.wet.stroke = this.stroke;
    this.arm(p);
    this.c.redrawWet();
  }

  move(p: BoardPoint): void {
    if (!this.stroke || this.shape) return;
    this.stroke.points.push(p.x, p.y, p.pressure);
    if (Math.hypot(p.x - this.armedAt.x, p.y - this.armedAt.y) >= REARM_DISTANCE) this.arm(p);
    this.c.redrawWet();
  }

  up(): void {
    const stroke = this.stroke;
    const shape = this.shape;
    this.clear();
    if (shape) {
      this.c.commit(appendItem(this.c.doc, "shapes", shape));
    } else if (stroke) {
      const points = this.kind === "highlighter" ? stroke.points : smoothSamples(stroke.points);
      const done = { ...stroke, points, bbox: bboxOfSamples(points) };
      this.c.appendStroke(done);
      if (this.kind === "smart-pen") this.c.emit({ type: "smart-stroke", strokeId: done.id });
    }
    this.c.redrawWet();
  }

  cancel(): void {
    if (!this.stroke) return;
    this.clear();
    this.c.redrawWet();
  }

  private clear(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.stroke = null;
    this.shape = null;
    this.c.wet.stroke = null;
    this.c.wet.shapePreview = null;
  }

  private arm(p: BoardPoint): void {
    if (this.kind === "highlighter") return;
    if (this.timer !== null) clearTimeout(this.timer);
    this.armedAt = { x: p.x, y: p.y };
    this.timer = setTimeout(() => this.straighten(), HOLD_MS);
  }

  private straighten(): void {
    this.timer = null;
    const stroke = this.stroke;
    if (!stroke) return;
    const found = recognizeShape(stroke.points);
    if (!found) return;
    this.shape = { id: newId("sh"), kind: found.kind, color: stroke.color, width: stroke.width, layer: "base", points: found.points };
    this.c.wet.stroke = null;
    this.c.wet.shapePreview = this.shape;
    this.c.emit({ type: "straightened", kind: found.kind });
    this.c.redrawWet();
  }
}

class EraserTool implements BoardTool {
  private last: BoardPoint | null = null;

  constructor(private readonly c: ToolContext) {}

  private get radius(): number {
    return 12 / this.c.zoom;
  }

  down(p: BoardPoint): void {
    this.c.begin("erase");
    this.last = p;
    this.eraseTo(p);
  }

  move(p: BoardPoint): void {
    if (!this.last) return this.hover(p);
    this.eraseTo(p);
  }

  up(p: BoardPoint): void {
    if (!this.last) return;
    this.last = null;
    this.c.commitTransaction();
    this.hover(p);
  }

  cancel(): void {
    if (this.last) this.c.abortTransaction();
    this.last = null;
    this.hover(null);
  }

  hover(p: BoardPoint | null): void {
    this.c.wet.eraserAt = p ? { x: p.x, y: p.y, r: this.radius } : null;
    this.c.redrawWet();
  }

  private eraseTo(p: BoardPoint): void {
    const from = this.last ?? p;
    const r = this.radius;
    const mode = this.c.style.eraserMode;
    const doc = updateCurrentBoard(this.c.doc, (board) => {
      let next: BoardPage = board;
      for (const [x, y] of pathSteps(from.x, from.y, p.x, p.y, r)) next = eraseAt(next, x, y, r, mode);
      return next;
    });
    this.last = p;
    this.c.commit(doc);
    this.hover(p);
  }
}

class LassoTool implements BoardTool {
  constructor(private readonly c: ToolContext) {}

  down(p: BoardPoint): void {
    this.c.wet.lasso = [p.x, p.y];
    this.c.redrawWet();
  }

  move(p: BoardPoint): void {
    this.c.wet.lasso?.push(p.x, p.y);
    this.c.redrawWet();
  }

  up(): void {
    const loop = this.c.wet.lasso;
    this.c.wet.lasso = null;
    if (loop) {
      this.c.selection = lassoSelect(currentBoard(this.c.doc), loop);
      this.c.emit({ type: "lasso-done", count: selectionSize(this.c.selection) });
    }
    this.c.redrawWet();
  }

  cancel(): void {
    this.c.wet.lasso = null;
    this.c.redrawWet();
  }
}

class SelectTool implements BoardTool {
  private last: BoardPoint | null = null;

  constructor(private readonly c: ToolContext) {}

  down(p: BoardPoint): void {
    const board = currentBoard(this.c.doc);
    const box = selectionBox(board, this.c.selection);
    if (!box || !boxContains(box, p.x, p.y, 8)) this.c.selection = hitTest(board, p.x, p.y);
    if (selectionSize(this.c.selection) === 0) return;
    this.c.begin("move");
    this.last = p;
  }

  move(p: BoardPoint): void {
    if (!this.last) return;
    const dx = p.x - this.last.x, dy = p.y - this.last.y;
    this.last = p;
    const selection = this.c.selection;
    this.c.commit(updateCurrentBoard(this.c.doc, (board) => moveSelection(board, selection, dx, dy)));
  }

  up(): void {
    if (!this.last) return;
    this.last = null;
    this.c.commitTransaction();
  }

  cancel(): void {
    if (!this.last) return;
    this.last = null;
    this.c.abortTransaction();
  }
}

class ShapeTool implements BoardTool {
  private start: BoardPoint | null = null;

  constructor(private readonly c: ToolContext) {}

  private shapeTo(p: BoardPoint): ShapeItem | null {
    if (!this.start) return null;
    const { color, width, shapeKind } = this.c.style;
    // A two-point drag cannot make a polygon; it is drawn and kept as a rectangle.
    const kind = shapeKind === "polygon" ? "rect" : shapeKind;
    return { id: "", kind, color, width, layer: "base", points: [this.start.x, this.start.y, p.x, p.y] };
  }

  down(p: BoardPoint): void {
    this.start = p;
  }

  move(p: BoardPoint): void {
    this.c.wet.shapePreview = this.shapeTo(p);
    this.c.redrawWet();
  }

  up(p: BoardPoint): void {
    const shape = this.shapeTo(p);
    const start = this.start;
    this.cancel();
    if (shape && start && Math.hypot(p.x - start.x, p.y - start.y) > 4) {
      this.c.commit(appendItem(this.c.doc, "shapes", { ...shape, id: newId("sh") }));
    }
  }

  cancel(): void {
    this.start = null;
    this.c.wet.shapePreview = null;
    this.c.redrawWet();
  }
}

class TextTool implements BoardTool {
  constructor(private readonly c: ToolContext) {}
  down(): void {}
  move(): void {}
  up(p: BoardPoint): void {
    this.c.emit({ type: "place-text", x: p.x, y: p.y });
  }
  cancel(): void {}
}

class PanTool implements BoardTool {
  private last: BoardPoint | null = null;
  constructor(private readonly c: ToolContext) {}
  down(p: BoardPoint): void {
    this.last = p;
  }
  move(p: BoardPoint): void {
    if (!this.last) return;
    this.c.panBy(p.sx - this.last.sx, p.sy - this.last.sy);
    this.last = p;
  }
  up(): void {
    this.last = null;
  }
  cancel(): void {
    this.last = null;
  }
}

const LASER_FADE_MS = 900;

class LaserTool implements BoardTool {
  private down_ = false;
  private tick: ReturnType<typeof setInterval> | null = null;

  constructor(private readonly c: ToolContext) {}

  down(p: BoardPoint): void {
    this.down_ = true;
    this.c.wet.laser.push([{ x: p.x, y: p.y, t: this.c.now() }]);
    this.start();
  }

  move(p: BoardPoint): void {
    if (!this.down_) return;
    this.c.wet.laser[this.c.wet.laser.length - 1]?.push({ x: p.x, y: p.y, t: this.c.now() });
    this.c.redrawWet();
  }

  up(): void {
    this.down_ = false;
  }

  cancel(): void {
    this.down_ = false;
    this.c.wet.laser.length = 0;
    this.stop();
    this.c.redrawWet();
  }

  private start(): void {
    if (this.tick === null) this.tick = setInterval(() => this.fade(), 16);
  }

  private stop(): void {
    if (this.tick !== null) clearInterval(this.tick);
    this.tick = null;
  }

  private fade(): void {
    const limit = this.c.now() - LASER_FADE_MS;
    const trail = this.c.wet.laser;
    while (trail.length > 0) {
      const first = trail[0];
      while (first.length > 0 && first[0].t < limit) first.shift();
      if (first.length > 0 || (trail.length === 1 && this.down_)) break;
      trail.shift();
    }
    if (trail.length === 0 && !this.down_) this.stop();
    this.c.redrawWet();
  }
}

const noTool: BoardTool = { down() {}, move() {}, up() {}, cancel() {} };

export function createTools(c: ToolContext): Record<ToolId, BoardTool> {
  return {
    pen: new InkTool(c, "pen"),
    "smart-pen": new InkTool(c, "smart-pen"),
    highlighter: new InkTool(c, "highlighter"),
    eraser: new EraserTool(c),
    lasso: new LassoTool(c),
    select: new SelectTool(c),
    shape: new ShapeTool(c),
    text: new TextTool(c),
    pan: new PanTool(c),
    geometry: noTool,
    laser: new LaserTool(c),
  };
}

