// The board editor: owns the open document with its history, the tools, the input pipeline,
// the camera and the renderer. Screens hand it new document values; they never edit in place.
import { createDocument, currentBoard, isInfinite, updateCurrentBoard } from "../doc/document";
import { addPage, deletePage, goToPage, renameLesson, setBoardMode, setPaper } from "../doc/pages";
import type { BoardMode, BoardPage, LessonDocument, StrokeItem } from "../doc/types";
import type { Locale } from "../paper/presets";
import { PLACEHOLDER_ID } from "../shell/boardMirror";
import { InputArbiter, type InputMode, type PointerKind } from "./arbiter";
import * as cam from "./camera";
import { EditHistory } from "./history";
import { CanvasRenderer } from "./renderer";
import { emptyWet, type BackgroundLoader, type Scene, type WetState } from "./scene";
import {
  deleteSelected,
  EMPTY_SELECTION,
  moveSelection,
  selectionBox,
  selectionSize,
  type Selection,
} from "./selection";
import { createTools, type BoardPoint, type BoardTool, type Style, type ToolEvent, type ToolId } from "./tools";

export interface UiSnapshot {
  tool: ToolId;
  color: string;
  width: number;
  shapeKind: Style["shapeKind"];
  eraserMode: Style["eraserMode"];
  canUndo: boolean;
  canRedo: boolean;
  selectionCount: number;
  /** In screen coordinates. */
  selectionBox: { left: number; top: number; right: number; bottom: number } | null;
  pageIndex: number;
  pageCount: number;
  mode: BoardMode;
  zoom: number;
  panX: number;
  panY: number;
  docRevision: number;
}

export interface EngineHost {
  loadBackground?: BackgroundLoader;
  onSnapshot?: (snapshot: UiSnapshot) => void;
  /** A document change to save. */
  onDocChange?: (doc: LessonDocument) => void;
  /** Another document shown by `load` (already on disk; nothing to save). */
  onDocShown?: (doc: LessonDocument) => void;
  onEvent?: (event: ToolEvent) => void;
  onDoubleTap?: (tap: { x: number; y: number; size: number }) => void;
  requestFrame?: (cb: () => void) => void;
}

/** The pointer event fields the engine reads. */
export interface BoardPointerEvent {
  pointerId: number;
  pointerType: string;
  clientX: number;
  clientY: number;
  pressure: number;
  width?: number;
  height?: number;
}

export interface BoardWheelEvent {
  deltaX: number;
  deltaY: number;
  ctrlKey: boolean;
  metaKey: boolean;
  clientX: number;
  clientY: number;
}

type Rect = { left: number; top: number };

export const DESK_LIGHT = "#eef1f5";
export const DESK_DARK = "#15181e";

const TAP_MS = 250;
const TAP_SLOP = 10;
const DOUBLE_TAP_MS = 300;
const DOUBLE_TAP_SLOP = 24;

const kindOf = (type: string): PointerKind => (type === "pen" ? "pen" : type === "touch" ? "touch" : "mouse");

export function placeholderDocument(): LessonDocument {
  return createDocument(PLACEHOLDER_ID, "", "white", 0);
}

export class BoardEngine {
  private readonly history: EditHistory<LessonDocument>;
  private readonly tools: Record<ToolId, BoardTool>;
  private toolId: ToolId = "pen";
  private style: Style = { color: "#0f172a", width: 2.5, shapeKind: "rect", eraserMode: "partial" };
  private selection: Selection = EMPTY_SELECTION;
  /** The selection when the canvases were last asked to repaint after a change. */
  private shownSelection: Selection = EMPTY_SELECTION;
  private readonly wet: WetState = emptyWet();
  private camera: cam.Camera = { zoom: 1, panX: 0, panY: 0, width: 0, height: 0, dpr: 1 };
  private readonly arbiter: InputArbiter;
  private renderer: CanvasRenderer | null = null;
  private revision = 0;
  private lastDoc: LessonDocument;
  private deskColor = DESK_LIGHT;
  private locale: Locale = "vi";
  private sized = false;
  private published: UiSnapshot | null = null;

  private activePointer: { id: number; kind: PointerKind } | null = null;
  private gesture: { id: number; sx: number; sy: number } | null = null;
  private readonly touches = new Map<number, { sx: number; sy: number }>();
  private pinching = false;
  private taps = new Map<number, { sx: number; sy: number; t: number }>();
  private lastTap: { sx: number; sy: number; end: number } | null = null;
  private appending: StrokeItem | null = null;

  constructor(
    private readonly host: EngineHost = {},
    inputMode: InputMode = "auto",
    doc: LessonDocument = placeholderDocument(),
  ) {
    this.history = new EditHistory(doc);
    this.lastDoc = doc;
    this.arbiter = new InputArbiter(inputMode, () => {
      if (this.activePointer?.kind === "touch") this.cancelActive();
    });
    const engine = this;
    this.tools = createTools({
      get doc() {
        return engine.doc;
      },
      get style() {
        return engine.style;
      },
      get wet() {
        return engine.wet;
      },
      get zoom() {
        return engine.camera.zoom;
      },
      get selection() {
        return engine.selection;
      },
      set selection(value: Selection) {
        engine.selection = value;
        engine.afterChange();
      },
      commit: (next) => this.commit(next),
      appendStroke: (stroke) => this.appendStroke(stroke),
      begin: (label) => this.history.begin(label),
      commitTransaction: () => {
        this.history.commitTransaction();
        this.afterChange();
      },
      abortTransaction: () => {
        this.history.abortTransaction();
        this.afterChange();
      },
      panBy: (dx, dy) => this.setCamera(cam.panBy(this.camera, dx, dy)),
      emit: (event) => this.host.onEvent?.(event),
      redrawWet: () => this.renderer?.invalidate(false),
      now: () => performance.now(),
    });
  }

  get doc(): LessonDocument {
    return this.history.current;
  }

  get isPlaceholder(): boolean {
    return this.doc.id === PLACEHOLDER_ID;
  }

  // ---- document -------------------------------------------------------------------------

  /** Shows another document: resets history, selection and transient state; does not save. */
  load(doc: LessonDocument): void {
    this.tool.cancel();
    this.history.reset(doc);
    this.lastDoc = doc;
    this.revision++;
    this.selection = EMPTY_SELECTION;
    Object.assign(this.wet, emptyWet());
    this.fitPage();
    this.renderer?.invalidate(true);
    this.host.onDocShown?.(doc);
    this.publish();
  }

  loadPlaceholder(): void {
    this.load(placeholderDocument());
  }

  commit(doc: LessonDocument): void {
    this.history.commit(doc);
    this.afterChange();
  }

  replace(doc: LessonDocument): void {
    this.history.replace(doc);
    this.afterChange();
  }

  /** Commits a new stroke, drawing only that stroke onto the dry canvas when it is up to date. */
  appendStroke(stroke: StrokeItem): void {
    this.appending = stroke;
    try {
      this.commit(updateCurrentBoard(this.doc, (board) => ({ ...board, strokes: [...board.strokes, stroke] })));
    } finally {
      this.appending = null;
    }
  }

  undo(): void {
    if (this.history.undo()) this.afterStep();
  }

  redo(): void {
    if (this.history.redo()) this.afterStep();
  }

  /** Opens a "widget" transaction so that a widget drag committing many values is one step. */
  beginGesture(): void {
    this.history.begin("widget");
  }

  endGesture(): void {
    if (this.history.transactionLabel !== "widget") return;
    this.history.commitTransaction();
    this.afterChange();
  }

  private afterStep(): void {
    this.selection = EMPTY_SELECTION;
    this.afterChange();
  }

  /** Everything that follows a change: board switch handling, redraw, listeners, snapshot. */
  private afterChange(): void {
    const doc = this.doc;
    if (doc !== this.lastDoc) {
      const before = currentBoard(this.lastDoc);
      const boardChanged = currentBoard(doc).id !== before.id || doc.mode !== this.lastDoc.mode;
      const canvasChanged = boardChanged || !samePainting(before, currentBoard(doc));
      this.lastDoc = doc;
      this.revision++;
      if (boardChanged) {
        this.tool.cancel();
        this.selection = EMPTY_SELECTION;
        this.fitPage();
      }
      const drawnAlone = this.appending !== null && !boardChanged && this.renderer?.appendStroke(this.appending) === true;
      // A change of widgets only (text boxes, geometry…) leaves both canvases as they are,
      // unless the selection drawn on the wet one went.
      if (canvasChanged) this.renderer?.invalidate(!drawnAlone);
      else if (this.selection !== this.shownSelection) this.renderer?.invalidate(false);
      this.host.onDocChange?.(doc);
    } else {
      this.renderer?.invalidate(false);
    }
    this.shownSelection = this.selection;
    this.publish();
  }

  // ---- pages ----------------------------------------------------------------------------

  addPage(): void {
    this.commit(addPage(this.doc));
  }

  deletePage(): void {
    this.commit(deletePage(this.doc));
  }

  goToPage(n: number): void {
    this.replace(goToPage(this.doc, n));
  }

  previousPage(): void {
    this.goToPage(this.doc.activePageIndex - 1);
  }

  nextPage(): void {
    this.goToPage(this.doc.activePageIndex + 1);
  }

  /**
   * Has the pages next to the active one, and the first, drawn ahead in idle time, so that
   * paging through a lesson in front of a class shows each page whole at once.
   */
  prepareNeighbours(): void {
    if (isInfinite(this.doc)) return;
    const { pages, activePageIndex: i } = this.doc;
    const near = [pages[i + 1], pages[i - 1], pages[0]].filter((p, k, all): p is BoardPage => !!p && p !== pages[i] && all.indexOf(p) === k);
    this.renderer?.prepareAhead(near);
  }

  setBoardMode(mode: BoardMode): void {
    this.replace(setBoardMode(this.doc, mode));
  }

  setPaper(paper: string): void {
    this.commit(setPaper(this.doc, paper));
  }

  rename(title: string): void {
    this.commit(renameLesson(this.doc, title));
  }

  // ---- tools and style ------------------------------------------------------------------

  private get tool(): BoardTool {
    return this.tools[this.toolId];
  }

  setTool(id: ToolId): void {
    if (id === this.toolId) return;
    this.tool.cancel();
    this.tools[this.toolId].hover?.(null);
    this.toolId = id;
    if (id !== "select" && id !== "lasso") this.selection = EMPTY_SELECTION;
    this.afterChange();
  }

  setStyle(fields: Partial<Style>): void {
    this.style = { ...this.style, ...fields };
    this.publish();
  }

  setInputMode(mode: InputMode): void {
    this.arbiter.mode = mode;
  }

  selectedStrokes(): StrokeItem[] {
    return currentBoard(this.doc).strokes.filter((s) => this.selection.strokes.has(s.id));
  }

  clearSelection(): void {
    this.selection = EMPTY_SELECTION;
    this.afterChange();
  }

  deleteSelection(): void {
    const selection = this.selection;
    this.selection = EMPTY_SELECTION;
    this.commit(updateCurrentBoard(this.doc, (board) => deleteSelected(board, selection)));
  }

  nudgeSelection(dx: number, dy: number): void {
    const selection = this.selection;
    this.commit(updateCurrentBoard(this.doc, (board) => moveSelection(board, selection, dx, dy)));
  }

  // ---- camera ---------------------------------------------------------------------------

  private setCamera(next: cam.Camera): void {
    this.camera = next;
    this.renderer?.invalidate(true);
    this.publish();
  }

  /** Fits the page in paged mode; the infinite board keeps its view. */
  fitPage(): void {
    if (isInfinite(this.doc) || this.camera.width <= 0) return;
    const board = currentBoard(this.doc);
    this.setCamera(cam.fitPage(this.camera, board.width, board.height));
  }

  setZoom(zoom: number): void {
    this.setCamera(cam.setZoom(this.camera, zoom));
  }

  zoomAt(factor: number, x: number, y: number): void {
    this.setCamera(cam.zoomAt(this.camera, factor, x, y));
  }

  panToPagePoint(x: number, y: number): void {
    this.setCamera(cam.panToPagePoint(this.camera, x, y));
  }

  get view(): cam.Camera {
    return this.camera;
  }

  /** Restores a saved zoom and pan (a tab shown again). */
  setView(view: { zoom: number; panX: number; panY: number }): void {
    this.setCamera({ ...this.camera, zoom: cam.clampZoom(view.zoom), panX: view.panX, panY: view.panY });
  }

  // ---- surfaces -------------------------------------------------------------------------

  attach(surfaces: { dry: HTMLCanvasElement; wet: HTMLCanvasElement }, width: number, height: number, dpr: number): void {
    this.renderer = new CanvasRenderer(() => this.scene(), {
      loadBackground: this.host.loadBackground,
      requestFrame: this.host.requestFrame,
    });
    this.renderer.attach(surfaces.dry, surfaces.wet);
    this.resize(width, height, dpr);
  }

  detach(): void {
    this.renderer?.detach();
    this.renderer = null;
  }

  resize(width: number, height: number, dpr: number): void {
    const first = !this.sized;
    this.sized = true;
    this.camera = { ...this.camera, width, height, dpr };
    this.renderer?.resize(width, height, dpr);
    if (first || !isInfinite(this.doc)) this.fitPage();
    this.publish();
  }

  setDeskColor(colour: string): void {
    this.deskColor = colour;
    this.renderer?.invalidate(true);
  }

  setLocale(locale: Locale): void {
    this.locale = locale;
    this.renderer?.invalidate(true);
  }

  /** Whether every committed item is painted (a large board is drawn over several frames). */
  get inkDrawn(): boolean {
    return this.renderer?.settled ?? true;
  }

  /** Paints a frame now, the dry pass too when `dry`; false while content is still being drawn. */
  paintNow(dry: boolean): boolean {
    if (dry) this.renderer?.invalidate(true);
    return this.renderer?.frame() ?? true;
  }

  scene(): Scene {
    const board = currentBoard(this.doc);
    return {
      board,
      paged: !isInfinite(this.doc),
      camera: this.camera,
      deskColor: this.deskColor,
      locale: this.locale,
      wet: this.wet,
      selectionBox: selectionBox(board, this.selection),
      inputActive: this.activePointer !== null || this.gesture !== null || this.pinching,
      now: performance.now(),
    };
  }

  // ---- input ----------------------------------------------------------------------------

  private point(e: BoardPointerEvent, rect: Rect): BoardPoint {
    const sx = e.clientX - rect.left;
    const sy = e.clientY - rect.top;
    const { x, y } = cam.toBoard(this.camera, sx, sy);
    return { x, y, sx, sy, pressure: e.pressure > 0 ? e.pressure : 0.5, t: performance.now() };
  }

  private cancelActive(): void {
    this.tool.cancel();
    this.activePointer = null;
  }

  pointerDown(e: BoardPointerEvent, rect: Rect): void {
    const kind = kindOf(e.pointerType);
    const p = this.point(e, rect);
    if (kind === "touch") {
      this.touches.set(e.pointerId, { sx: p.sx, sy: p.sy });
      this.taps.set(e.pointerId, { sx: p.sx, sy: p.sy, t: p.t });
      if (this.touches.size >= 2) {
        if (this.activePointer) this.cancelActive();
        this.gesture = null;
        this.pinching = true;
        return;
      }
    }
    const decision = this.arbiter.press(kind, e.pointerId, p.t);
    if (decision === "ignore") return;
    if (decision === "gesture") {
      this.gesture = { id: e.pointerId, sx: p.sx, sy: p.sy };
      return;
    }
    if (this.activePointer) return;
    this.activePointer = { id: e.pointerId, kind };
    this.tool.down(p);
  }

  pointerMove(e: BoardPointerEvent, rect: Rect, coalesced: readonly BoardPointerEvent[] = []): void {
    const p = this.point(e, rect);
    if (this.pinching && this.touches.has(e.pointerId)) return this.pinchMove(e.pointerId, p);
    if (this.gesture?.id === e.pointerId) {
      const { sx, sy } = this.gesture;
      this.gesture = { id: e.pointerId, sx: p.sx, sy: p.sy };
      this.setCamera(cam.panBy(this.camera, p.sx - sx, p.sy - sy));
      return;
    }
    if (this.touches.has(e.pointerId)) this.touches.set(e.pointerId, { sx: p.sx, sy: p.sy });
    if (this.activePointer?.id === e.pointerId) {
      const samples = coalesced.length > 0 ? coalesced : [e];
      for (const sample of samples) this.tool.move(this.point(sample, rect));
      return;
    }
    if (!this.activePointer && this.toolId === "eraser" && kindOf(e.pointerType) !== "touch") this.tool.hover?.(p);
  }

  /** The pointer left the board: the eraser's hover circle goes away. */
  pointerLeave(): void {
    if (!this.activePointer) this.tool.hover?.(null);
  }

  private pinchMove(id: number, p: BoardPoint): void {
    const before = this.touches.get(id)!;
    const other = [...this.touches.entries()].find(([key]) => key !== id)?.[1];
    this.touches.set(id, { sx: p.sx, sy: p.sy });
    if (!other) return;
    const oldDistance = Math.hypot(before.sx - other.sx, before.sy - other.sy);
    const newDistance = Math.hypot(p.sx - other.sx, p.sy - other.sy);
    let next = cam.panBy(this.camera, (p.sx - before.sx) / 2, (p.sy - before.sy) / 2);
    if (oldDistance > 0 && newDistance > 0) {
      next = cam.zoomAt(next, newDistance / oldDistance, (p.sx + other.sx) / 2, (p.sy + other.sy) / 2);
    }
    this.camera = next;
    this.renderer?.invalidate(true);
  }

  pointerUp(e: BoardPointerEvent, rect: Rect): void {
    const kind = kindOf(e.pointerType);
    const p = this.point(e, rect);
    this.arbiter.release(kind, e.pointerId, p.t);
    if (kind === "touch") this.touchEnded(e, p);
    if (this.gesture?.id === e.pointerId) this.gesture = null;
    if (this.activePointer?.id === e.pointerId) {
      this.activePointer = null;
      this.tool.up(p);
    }
  }

  pointerCancel(e: BoardPointerEvent): void {
    this.arbiter.release(kindOf(e.pointerType), e.pointerId, performance.now());
    this.touches.delete(e.pointerId);
    this.taps.delete(e.pointerId);
    if (this.touches.size === 0) this.endPinch();
    if (this.gesture?.id === e.pointerId) this.gesture = null;
    if (this.activePointer?.id === e.pointerId) this.cancelActive();
  }

  private endPinch(): void {
    if (!this.pinching) return;
    this.pinching = false;
    this.publish();
  }

  private touchEnded(e: BoardPointerEvent, p: BoardPoint): void {
    const wasPinching = this.pinching;
    this.touches.delete(e.pointerId);
    if (this.touches.size === 0) this.endPinch();
    const press = this.taps.get(e.pointerId);
    this.taps.delete(e.pointerId);
    if (!press || wasPinching) return;
    const isTap = p.t - press.t <= TAP_MS && Math.hypot(p.sx - press.sx, p.sy - press.sy) <= TAP_SLOP;
    if (!isTap) return void (this.lastTap = null);
    const previous = this.lastTap;
    if (previous && press.t - previous.end < DOUBLE_TAP_MS && Math.hypot(press.sx - previous.sx, press.sy - previous.sy) <= DOUBLE_TAP_SLOP) {
      this.lastTap = null;
      this.host.onDoubleTap?.({ x: p.sx, y: p.sy, size: Math.max(e.width ?? 0, e.height ?? 0) });
    } else {
      this.lastTap = { sx: p.sx, sy: p.sy, end: p.t };
    }
  }

  wheel(e: BoardWheelEvent, rect: Rect): void {
    if (e.ctrlKey || e.metaKey) this.zoomAt(cam.wheelZoomFactor(e.deltaY), e.clientX - rect.left, e.clientY - rect.top);
    else this.setCamera(cam.panBy(this.camera, -e.deltaX, -e.deltaY));
  }

  // ---- snapshot -------------------------------------------------------------------------

  snapshot(): UiSnapshot {
    const doc = this.doc;
    const box = selectionBox(currentBoard(doc), this.selection);
    const screen = (x: number, y: number) => cam.toScreen(this.camera, x, y);
    return {
      tool: this.toolId,
      color: this.style.color,
      width: this.style.width,
      shapeKind: this.style.shapeKind,
      eraserMode: this.style.eraserMode,
      canUndo: this.history.canUndo,
      canRedo: this.history.canRedo,
      selectionCount: selectionSize(this.selection),
      selectionBox: box
        ? { left: screen(box[0], box[1]).x, top: screen(box[0], box[1]).y, right: screen(box[2], box[3]).x, bottom: screen(box[2], box[3]).y }
        : null,
      pageIndex: doc.activePageIndex,
      pageCount: doc.pages.length,
      mode: isInfinite(doc) ? "infinite" : "paged",
      zoom: this.camera.zoom,
      panX: this.camera.panX,
      panY: this.camera.panY,
      docRevision: this.revision,
    };
  }

  private publish(): void {
    if (this.pinching || !this.host.onSnapshot) return;
    const next = this.snapshot();
    if (this.published && sameSnapshot(this.published, next)) return;
    this.published = next;
    this.host.onSnapshot(next);
  }
}

/** Whether two versions of a board paint the same canvas; widgets (text boxes, geometry…) are not on it. */
function samePainting(a: BoardPage, b: BoardPage): boolean {
  return (
    a.strokes === b.strokes &&
    a.shapes === b.shapes &&
    a.paper === b.paper &&
    a.backgroundAsset === b.backgroundAsset &&
    a.width === b.width &&
    a.height === b.height
  );
}

function sameSnapshot(a: UiSnapshot, b: UiSnapshot): boolean {
  for (const key of Object.keys(a) as (keyof UiSnapshot)[]) {
    if (key === "selectionBox") {
      const x = a.selectionBox, y = b.selectionBox;
      if (x === y) continue;
      if (!x || !y || x.left !== y.left || x.top !== y.top || x.right !== y.right || x.bottom !== y.bottom) return false;
    } else if (a[key] !== b[key]) return false;
  }
  return true;
}
