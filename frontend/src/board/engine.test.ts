import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { appendItem, createDocument, currentBoard } from "../doc/document";
import { addPage } from "../doc/pages";
import type { LessonDocument } from "../doc/types";
import { BoardEngine, type BoardPointerEvent, type UiSnapshot } from "./engine";
import { offscreenCanvases, Recorder } from "./testCanvas";

const rect = { left: 0, top: 0 };
const ev = (pointerType: string, x: number, y: number, pointerId = 1): BoardPointerEvent => ({
  pointerId,
  pointerType,
  clientX: x,
  clientY: y,
  pressure: 0.5,
});

function setup(doc: LessonDocument = createDocument("les_1", "T", "white", 0)) {
  const changes: LessonDocument[] = [];
  const snapshots: UiSnapshot[] = [];
  const events: unknown[] = [];
  const engine = new BoardEngine(
    { onDocChange: (d) => changes.push(d), onSnapshot: (s) => snapshots.push(s), onEvent: (e) => events.push(e) },
    "auto",
  );
  engine.load(doc);
  return { engine, changes, snapshots, events };
}

/** Drags a pointer through the points, one move per point. */
function drag(engine: BoardEngine, type: string, points: [number, number][], id = 1) {
  engine.pointerDown(ev(type, ...points[0], id), rect);
  for (const p of points.slice(1)) engine.pointerMove(ev(type, ...p, id), rect);
  engine.pointerUp(ev(type, ...points[points.length - 1], id), rect);
}

const strokes = (engine: BoardEngine) => currentBoard(engine.doc).strokes;

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("BoardEngine drawing", () => {
  it("commits one smoothed stroke per pen gesture and undoes it", () => {
    const { engine, changes } = setup();
    drag(engine, "mouse", [[10, 10], [20, 10], [30, 20], [40, 20]]);
    expect(strokes(engine)).toHaveLength(1);
    const stroke = strokes(engine)[0];
    expect(stroke).toMatchObject({ tool: "pen", color: "#0f172a", width: 2.5, layer: "base" });
    expect(stroke.points.slice(0, 3)).toEqual([10, 10, 0.5]);
    expect(stroke.points.slice(-3)).toEqual([40, 20, 0.5]);
    expect(stroke.bbox).toEqual([10, 10, 40, 20]);
    expect(changes).toHaveLength(1);
    engine.undo();
    expect(strokes(engine)).toHaveLength(0);
    engine.redo();
    expect(strokes(engine)).toHaveLength(1);
  });

  it("uses every coalesced sample of a move", () => {
    const { engine } = setup();
    engine.setTool("highlighter");
    engine.pointerDown(ev("mouse", 0, 0), rect);
    engine.pointerMove(ev("mouse", 30, 0), rect, [ev("mouse", 10, 0), ev("mouse", 20, 0), ev("mouse", 30, 0)]);
    engine.pointerUp(ev("mouse", 30, 0), rect);
    expect(strokes(engine)[0].points).toEqual([0, 0, 0.5, 10, 0, 0.5, 20, 0, 0.5, 30, 0, 0.5]);
  });

  it("straightens a held loop into a rect, but never with the highlighter", () => {
    const loop: [number, number][] = [];
    for (let x = 100; x <= 300; x += 2) loop.push([x, 100]);
    for (let y = 100; y <= 300; y += 2) loop.push([300, y]);
    for (let x = 300; x >= 100; x -= 2) loop.push([x, 300]);
    for (let y = 300; y >= 104; y -= 2) loop.push([100, y]);
    for (const [tool, expected] of [["pen", 1], ["highlighter", 0]] as const) {
      const { engine, events } = setup();
      engine.setTool(tool);
      engine.pointerDown(ev("mouse", ...loop[0]), rect);
      for (const p of loop.slice(1)) engine.pointerMove(ev("mouse", ...p), rect);
      vi.advanceTimersByTime(550);
      engine.pointerMove(ev("mouse", 500, 500), rect);
      engine.pointerUp(ev("mouse", 500, 500), rect);
      const board = currentBoard(engine.doc);
      expect(board.shapes).toHaveLength(expected);
      expect(board.strokes).toHaveLength(1 - expected);
      if (expected) {
        expect(board.shapes[0]).toMatchObject({ kind: "rect", points: [100, 100, 300, 300] });
        expect(events).toContainEqual({ type: "straightened", kind: "rect" });
      }
    }
  });

  it("re-arms the hold timer while the pen keeps moving", () => {
    const { engine } = setup();
    engine.pointerDown(ev("mouse", 0, 0), rect);
    for (let i = 1; i <= 10; i++) {
      vi.advanceTimersByTime(100);
      engine.pointerMove(ev("mouse", i * 30, 0), rect);
    }
    vi.advanceTimersByTime(500);
    engine.pointerUp(ev("mouse", 300, 0), rect);
    expect(currentBoard(engine.doc).shapes).toHaveLength(0);
    expect(strokes(engine)).toHaveLength(1);
  });

  it("cancels a finger stroke when the pen comes down in mode both", () => {
    const { engine } = setup();
    engine.setInputMode("both");
    engine.pointerDown(ev("touch", 10, 10, 5), rect);
    engine.pointerMove(ev("touch", 40, 40, 5), rect);
    drag(engine, "pen", [[100, 100], [150, 120]], 7);
    engine.pointerUp(ev("touch", 50, 50, 5), rect);
    expect(strokes(engine)).toHaveLength(1);
    expect(strokes(engine)[0].points[0]).toBe(100);
  });

  it("announces place-text at the release point and smart-stroke after a smart pen stroke", () => {
    const { engine, events } = setup();
    engine.setTool("text");
    drag(engine, "mouse", [[50, 60]]);
    engine.setTool("smart-pen");
    drag(engine, "mouse", [[0, 0], [10, 0]]);
    expect(events).toEqual([
      { type: "place-text", x: 50, y: 60 },
      { type: "smart-stroke", strokeId: strokes(engine)[0].id },
    ]);
  });
});

describe("BoardEngine gestures as undo steps", () => {
  const withLine = (() => {
    let doc = createDocument("les_1", "T", "white", 0);
    const points: number[] = [];
    for (let x = 0; x <= 200; x += 2) points.push(x, 50, 0.5);
    doc = appendItem(doc, "strokes", { id: "st_1", tool: "pen", color: "#dc2626", width: 4.5, layer: "base", bbox: [0, 50, 200, 50], points });
    return doc;
  })();

  it("erases across a gesture in one undo step", () => {
    const { engine } = setup(withLine);
    engine.setTool("eraser");
    drag(engine, "mouse", [[60, 40], [60, 60], [60, 20], [140, 20], [140, 60], [140, 40]]);
    expect(strokes(engine).map((s) => s.color)).toEqual(["#dc2626", "#dc2626", "#dc2626"]);
    engine.undo();
    expect(engine.doc).toBe(withLine);
  });

  it("moves a selection by many moves in one step, and a cancel restores it", () => {
    const { engine } = setup(withLine);
    engine.setTool("select");
    drag(engine, "mouse", [[100, 52], [105, 52], [110, 60], [120, 70]]);
    expect(strokes(engine)[0].bbox).toEqual([20, 68, 220, 68]);
    engine.undo();
    expect(engine.doc).toBe(withLine);

    engine.pointerDown(ev("mouse", 100, 50), rect);
    engine.pointerMove(ev("mouse", 140, 90), rect);
    engine.pointerCancel(ev("mouse", 140, 90));
    expect(engine.doc).toBe(withLine);
  });
});

describe("BoardEngine pages, camera and snapshot", () => {
  it("goes to the next page without an undo entry but reports the change for saving", () => {
    const doc = addPage(createDocument("les_1", "T", "white", 0));
    const { engine, changes } = setup({ ...doc, activePageIndex: 0 });
    engine.nextPage();
    expect(engine.doc.activePageIndex).toBe(1);
    expect(engine.snapshot().canUndo).toBe(false);
    expect(changes).toHaveLength(1);
    engine.deletePage();
    engine.deletePage();
    expect(engine.doc.pages).toHaveLength(1);
    expect(engine.snapshot().canUndo).toBe(true);
  });

  it("fits on first resize, zooms with Ctrl+wheel up to 6 and publishes only changes", () => {
    const { engine, snapshots } = setup();
    engine.resize(2000, 1200, 1);
    expect(engine.view.zoom).toBeCloseTo(1152 / 820);
    const count = snapshots.length;
    engine.setStyle({ color: "#0f172a" });
    expect(snapshots).toHaveLength(count);
    for (let i = 0; i < 20; i++) engine.wheel({ deltaX: 0, deltaY: -100, ctrlKey: true, metaKey: false, clientX: 5, clientY: 5 }, rect);
    expect(engine.view.zoom).toBe(6);
    engine.wheel({ deltaX: 3, deltaY: 4, ctrlKey: false, metaKey: false, clientX: 0, clientY: 0 }, rect);
    expect(snapshots[snapshots.length - 1]).toMatchObject({ zoom: 6 });
  });

  it("pinches with two fingers, cancelling the stroke in progress and publishing once at the end", () => {
    const { engine, snapshots } = setup();
    engine.resize(1000, 800, 1);
    const zoom = engine.view.zoom;
    engine.pointerDown(ev("touch", 100, 100, 1), rect);
    engine.pointerMove(ev("touch", 120, 100, 1), rect);
    engine.pointerDown(ev("touch", 300, 100, 2), rect);
    const count = snapshots.length;
    engine.pointerMove(ev("touch", 500, 100, 2), rect);
    expect(snapshots).toHaveLength(count);
    engine.pointerUp(ev("touch", 500, 100, 2), rect);
    engine.pointerUp(ev("touch", 120, 100, 1), rect);
    expect(strokes(engine)).toHaveLength(0);
    expect(engine.view.zoom).toBeCloseTo(zoom * (380 / 180));
    expect(snapshots.length).toBe(count + 1);
  });

  it("reports a double tap with its contact size", () => {
    const taps: unknown[] = [];
    const engine = new BoardEngine({ onDoubleTap: (t) => taps.push(t) }, "pen");
    const tap = (x: number) => {
      engine.pointerDown({ ...ev("touch", x, 100, 3), width: 30, height: 20 }, rect);
      vi.advanceTimersByTime(50);
      engine.pointerUp({ ...ev("touch", x, 100, 3), width: 30, height: 20 }, rect);
    };
    tap(100);
    vi.advanceTimersByTime(100);
    tap(110);
    expect(taps).toEqual([{ x: 110, y: 100, size: 30 }]);
  });
});

describe("BoardEngine repainting", () => {
  const contexts = offscreenCanvases();

  it("repaints the canvases for a change of ink, not for a change of a widget", () => {
    const frames: (() => void)[] = [];
    const engine = new BoardEngine({ requestFrame: (cb) => frames.push(cb) }, "auto");
    // The wet canvas also draws the selection box, dashed.
    class Surface extends Recorder {
      setLineDash() {}
    }
    const surface = () => {
      const g = new Surface();
      return { width: 0, height: 0, getContext: () => g, g } as unknown as HTMLCanvasElement & { g: Recorder };
    };
    const dry = surface();
    engine.attach({ dry, wet: surface() }, 800, 600, 1);
    engine.load(createDocument("les_1", "T", "white", 0));
    const paint = () => {
      dry.g.images = 0;
      frames.splice(0).forEach((cb) => cb());
      return dry.g.images;
    };
    paint();
    const sheets = contexts.length;

    // Not even a frame is asked for.
    engine.commit(appendItem(engine.doc, "geometry", { id: "geo_1", kind: "point", x: 10, y: 10, label: "A" }));
    engine.commit(appendItem(engine.doc, "texts", { id: "tx_1", x: 0, y: 0, width: 100, text: "a", color: "#000", fontSize: 20 }));
    expect(frames).toHaveLength(0);
    engine.commit(appendItem(engine.doc, "strokes", { id: "st_1", tool: "pen", color: "#000", width: 2, layer: "base", bbox: [50, 50, 50, 50], points: [50, 50, 0.5] }));
    expect(paint()).toBe(1);
    expect(contexts.length).toBe(sheets);

    // The lasso selects the stroke; an undo of a widget change then clears the selection box.
    const { zoom, panX, panY } = engine.view;
    const at = (x: number, y: number) => ev("mouse", x * zoom + panX, y * zoom + panY);
    engine.setTool("lasso");
    engine.pointerDown(at(40, 40), rect);
    for (const [x, y] of [[60, 40], [60, 60], [40, 60]]) engine.pointerMove(at(x, y), rect);
    engine.pointerUp(at(40, 40), rect);
    expect(engine.snapshot().selectionCount).toBe(1);
    engine.commit(appendItem(engine.doc, "geometry", { id: "geo_2", kind: "point", x: 20, y: 20, label: "B" }));
    paint();
    engine.undo();
    expect(engine.snapshot().selectionCount).toBe(0);
    expect(frames).toHaveLength(1);
  });
});
