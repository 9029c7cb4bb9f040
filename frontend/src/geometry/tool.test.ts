import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { BoardEngine } from "../board/engine";
import type { LessonCommands } from "../board/saver";
import { BoardSession } from "../board/session";
import { createDocument, currentBoard, parseDocument } from "../doc/document";
import { addPage } from "../doc/pages";
import type { LessonDocument, LooseItem } from "../doc/types";
import { evaluated } from "./evaluate";
import { objectNames } from "./names";
import type { StoredObject } from "./objects";
import { MESSAGES, promptOf } from "./texts";
import { circle, pt, two } from "./testing";
import { ConstructionTool } from "./tool";
import { constructionTool } from "./wiring";

const PEN = "#dc2626";

function docWith(objects: StoredObject[]): LessonDocument {
  const doc = createDocument("les_1", "T", "white", 0);
  return { ...doc, pages: [{ ...doc.pages[0], geometry: objects as LooseItem[] }] };
}

/** A tool on a real board engine; taps and drags go through the widget gesture as on the board. */
function setup(objects: StoredObject[] = [], zoom = 1) {
  const engine = new BoardEngine({}, "auto");
  engine.load(docWith(objects));
  const messages: string[] = [];
  const tool = new ConstructionTool({
    get doc() {
      return engine.doc;
    },
    zoom,
    penColor: PEN,
    commit: (doc) => engine.commit(doc),
    info: (text) => messages.push(text),
  });
  const at = (x: number, y: number) => ({ x, y, sx: x * zoom, sy: y * zoom });
  const tap = (x: number, y: number) => {
    engine.beginGesture();
    tool.press(at(x, y));
    tool.release();
    engine.endGesture();
  };
  const drag = (path: [number, number][]) => {
    engine.beginGesture();
    tool.press(at(...path[0]));
    for (const p of path.slice(1)) tool.move(at(...p));
    tool.release();
    engine.endGesture();
  };
  const list = () => currentBoard(engine.doc).geometry;
  const byLabel = (label: string) => list().find((o) => o.label === label)!;
  const shapeOf = (o: StoredObject) => evaluated(list()).byId.get(o.id);
  /** The undo steps taken since loading (undone and redone again to count them). */
  const steps = () => {
    let n = 0;
    for (; engine.snapshot().canUndo; n++) engine.undo();
    for (let i = 0; i < n; i++) engine.redo();
    return n;
  };
  return { engine, tool, tap, drag, list, byLabel, shapeOf, messages, steps };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("building by taps", () => {
  it("builds the circumcircle of a triangle, one commit per tap", () => {
    const { tool, tap, list, byLabel, shapeOf, steps, messages } = setup();
    tool.setMode("segment");
    for (const [x, y] of [[400, 500], [800, 500], [800, 500], [400, 200], [400, 200], [400, 500]]) tap(x, y);
    tool.setMode("midpoint");
    for (const [x, y] of [[400, 500], [800, 500], [400, 500], [400, 200]]) tap(x, y);
    tool.setMode("perpendicular");
    for (const [x, y] of [[700, 500], [600, 500], [400, 300], [400, 350]]) tap(x, y);
    tool.setMode("intersection");
    for (const [x, y] of [[600, 300], [500, 350]]) tap(x, y);
    tool.setMode("circle");
    for (const [x, y] of [[600, 350], [400, 500]]) tap(x, y);

    expect(messages).toEqual([]);
    expect(list().map((o) => o.kind)).toEqual([
      "point", "point", "segment", "point", "segment", "segment", "midpoint", "midpoint", "perpendicular", "perpendicular", "intersection", "circle",
    ]);
    expect(objectNames(list(), evaluated(list()))).toEqual([
      "Điểm A", "Điểm B", "Đoạn AB", "Điểm C", "Đoạn BC", "Đoạn CA", "Trung điểm D", "Trung điểm E",
      "Đường vuông góc qua D", "Đường vuông góc qua E", "Giao điểm F", "Đường tròn tâm F qua A",
    ]);
    expect(shapeOf(byLabel("F"))).toMatchObject({ x: expect.closeTo(600, 9), y: expect.closeTo(350, 9) });
    expect(shapeOf(list()[11])).toMatchObject({ kind: "circle", r: expect.closeTo(250, 9) });
    // Lines and curves take the pen colour; points do not.
    expect(list().map((o) => o.color ?? null)).toEqual([null, null, PEN, null, PEN, PEN, null, null, PEN, PEN, null, PEN]);
    expect(list().every((o) => /^geo_/.test(o.id))).toBe(true);
    // Taps that only picked an existing object made no step: 20 taps, 10 steps.
    expect(steps()).toBe(10);
  });

  it("undoes a tap's objects together: the new end point and its segment", () => {
    const { tool, tap, list, engine } = setup([pt("A", 100, 100)]);
    tool.setMode("segment");
    tap(100, 100);
    tap(300, 100);
    expect(list().map((o) => o.kind)).toEqual(["point", "point", "segment"]);
    engine.undo();
    expect(list().map((o) => o.id)).toEqual(["A"]);
  });

  it.each([
    ["point", [[10, 10], [10, 12], [60, 60]], ["A", "B"]],
    ["segment", [[10, 10], [10, 10], [60, 60]], ["A", "B", "segment"]],
    ["line", [[10, 10], [60, 60]], ["A", "B", "line"]],
    ["ray", [[10, 10], [60, 60]], ["A", "B", "ray"]],
    ["midpoint", [[10, 10], [60, 60]], ["A", "B", "C"]],
    ["polygon", [[10, 10], [60, 10], [60, 60], [60, 10], [10, 10]], ["A", "B", "C", "polygon"]],
  ] as const)("%s mode", (mode, taps, expected) => {
    const { tool, tap, list } = setup();
    tool.setMode(mode);
    for (const [x, y] of taps) tap(x, y);
    expect(list().map((o) => (typeof o.label === "string" ? o.label : o.kind))).toEqual(expected);
    expect(tool.state.pending).toEqual([]);
  });

  it("a polygon collects its vertices as pending picks and closes on the first", () => {
    const { tool, tap, list } = setup();
    tool.setMode("polygon");
    tap(10, 10);
    tap(60, 10);
    expect(tool.state.pending).toHaveLength(2);
    tap(10, 10); // only two vertices: the first is already pending, nothing changes
    expect(tool.state.pending).toHaveLength(2);
    tap(60, 60);
    tap(10, 10);
    expect(list().at(-1)).toMatchObject({ kind: "polygon", points: list().slice(0, 3).map((o) => o.id), color: PEN });
  });
});

describe("intersections, perpendiculars and tangents by taps", () => {
  // Segment AB from (100, 100) to (300, 100); C, D make a second segment crossing the line AB at (400, 100).
  const crossing = (kind: string) => [pt("A", 100, 100), pt("B", 300, 100), two(kind, "ab", "A", "B"), pt("C", 400, 0), pt("D", 400, 200), two(kind, "cd", "C", "D")];

  it("refuses a tap on nothing or on a point", () => {
    const { tool, tap, list, messages } = setup(crossing("segment"));
    tool.setMode("intersection");
    tap(700, 700);
    tap(100, 100);
    expect(messages).toEqual([MESSAGES.pickCurve, MESSAGES.pickCurve]);
    expect(list()).toHaveLength(6);
    expect(tool.state.pending).toEqual([]);
  });

  it("creates nothing for segments that cross only beyond an end, and the point for lines", () => {
    for (const [kind, made, said] of [["segment", 0, [MESSAGES.noCrossing]], ["line", 1, []]] as const) {
      const { tool, tap, list, messages, shapeOf } = setup(crossing(kind));
      tool.setMode("intersection");
      tap(200, 100);
      tap(400, 150);
      expect(list().length - 6).toBe(made);
      expect(messages).toEqual(said);
      expect(tool.state.pending).toEqual([]);
      if (made) expect(shapeOf(list()[6])).toMatchObject({ x: expect.closeTo(400, 9), y: expect.closeTo(100, 9) });
    }
  });

  it("creates both points of two touching circles, with their own labels", () => {
    const { tool, tap, list, shapeOf } = setup([pt("A", 100, 100), pt("B", 150, 100), pt("C", 200, 100), pt("D", 250, 100), circle("k1", "A", "B"), circle("k2", "C", "D")]);
    tool.setMode("intersection");
    tap(100, 50);
    tap(200, 150);
    const made = list().slice(6);
    expect(made.map((o) => [o.label, o.which])).toEqual([["E", 0], ["F", 1]]);
    for (const o of made) expect(shapeOf(o)).toMatchObject({ x: expect.closeTo(150, 9), y: expect.closeTo(100, 9) });
  });

  it.each([
    ["perpendicular", MESSAGES.pickLineFirst],
    ["parallel", MESSAGES.pickLineFirst],
    ["tangent", MESSAGES.pickCircleFirst],
  ] as const)("%s: the first tap must name the right kind of object", (mode, message) => {
    const { tool, tap, list, messages } = setup([pt("O", 500, 400), pt("R", 800, 400), circle("c", "O", "R"), pt("A", 0, 0), pt("B", 100, 0), two("segment", "s", "A", "B")]);
    tool.setMode(mode);
    tap(1000, 1000);
    tap(mode === "tangent" ? 50 : 500, mode === "tangent" ? 0 : 100);
    expect(messages).toEqual([message, message]);
    expect(tool.state.pending).toEqual([]);
    expect(list()).toHaveLength(6);
  });

  it("a parallel through a new point", () => {
    const { tool, tap, list, shapeOf } = setup([pt("A", 0, 0), pt("B", 100, 0), two("segment", "s", "A", "B")]);
    tool.setMode("parallel");
    tap(50, 0);
    expect(tool.state.pending).toEqual(["s"]);
    tap(50, 80);
    expect(list().slice(3).map((o) => o.kind)).toEqual(["point", "parallel"]);
    expect(shapeOf(list()[4])).toMatchObject({ px: 50, py: 80, dx: 1, dy: 0 });
  });

  it.each([
    ["outside: two lines", [1000, 400], 2, []],
    ["on the circle: one line", [800, 400], 1, []],
    ["inside: none, and the message", [600, 400], 0, [MESSAGES.pointInside]],
  ] as const)("tangent from a point %s", (_, [x, y], count, said) => {
    const { tool, tap, list, messages } = setup([pt("O", 500, 400), pt("R", 800, 400), circle("c", "O", "R")]);
    tool.setMode("tangent");
    tap(500, 100);
    tap(x, y);
    expect(list().filter((o) => o.kind === "tangent").map((o) => o.which)).toEqual([0, 1].slice(0, count));
    expect(messages).toEqual(said);
    expect(tool.state.pending).toEqual([]);
  });
});

describe("move mode", () => {
  const figure = () => [pt("A", 100, 100), pt("B", 300, 100), two("segment", "s", "A", "B"), { id: "M", kind: "midpoint", a: "A", b: "B", label: "M" }];

  it("a tap selects what is under it or clears the selection; a mode change clears it", () => {
    const { tool, tap } = setup(figure());
    tool.setMode("move");
    tap(250, 100);
    expect(tool.state.selected).toBe("s");
    tap(200, 100);
    expect(tool.state.selected).toBe("M");
    tap(600, 600);
    expect(tool.state.selected).toBe(null);
    tap(100, 100);
    tool.setMode("segment");
    expect(tool.state).toMatchObject({ selected: null, pending: [] });
  });

  it("drags a free point after 4 screen pixels, in one undo step, without selecting", () => {
    const { tool, drag, list, engine, shapeOf } = setup(figure(), 2);
    tool.setMode("move");
    drag([[100, 100], [101, 100]]); // 2 screen pixels at zoom 2: a tap
    expect(tool.state.selected).toBe("A");
    expect(list()[0]).toMatchObject({ x: 100, y: 100 });
    tool.setMode("move");
    // A short drag ends with A still under the press: it is not selected.
    drag([[100, 100], [103, 100]]);
    expect(list()[0]).toMatchObject({ x: 103, y: 100 });
    expect(tool.state.selected).toBe(null);
    drag([[103, 100], [105, 100], [150, 130.25], [160, 140.5]]);
    expect(list()[0]).toMatchObject({ x: 160, y: 140.5 });
    expect(shapeOf(list()[3])).toMatchObject({ x: 230, y: 120.25 });
    engine.undo();
    expect(list()[0]).toMatchObject({ x: 103, y: 100 });
  });

  it("ignores pointer positions that are not numbers: nothing is written", () => {
    const { tool, engine, list } = setup(figure());
    const before = list();
    tool.setMode("point");
    tool.press({ x: NaN, y: 5, sx: 0, sy: 0 });
    tool.release();
    tool.setMode("move");
    engine.beginGesture();
    tool.press({ x: 100, y: 100, sx: 0, sy: 0 });
    tool.move({ x: Infinity, y: 100, sx: 50, sy: 0 });
    tool.release();
    engine.endGesture();
    expect(list()).toBe(before);
  });

  it("does not drag a point that is not free", () => {
    const { tool, drag, list } = setup(figure());
    const before = list();
    tool.setMode("move");
    drag([[200, 100], [260, 160]]);
    expect(list()).toBe(before);
  });

  it("deletes the selection with everything built on it, and hides and shows objects as commits", () => {
    const { tool, tap, list, engine } = setup(figure());
    tool.setMode("move");
    tap(100, 100);
    tool.deleteSelected();
    expect(list().map((o) => o.id)).toEqual(["B"]);
    expect(tool.state.selected).toBe(null);
    engine.undo();
    tool.setHidden("s", true);
    expect(list()[2].hidden).toBe(true);
    engine.undo();
    expect(list()[2].hidden).toBeUndefined();
  });
});

describe("pending picks and selection follow the board", () => {
  const commands: LessonCommands = {
    save: () => new Promise(() => {}),
    open: () => new Promise(() => {}),
    newId: () => Promise.resolve("les_x"),
    restorePrev: () => new Promise(() => {}),
  };

  function sessionSetup() {
    // The session prepares a shown lesson's first save between frames.
    vi.stubGlobal("requestAnimationFrame", (cb: () => void) => setTimeout(cb, 16));
    const session = new BoardSession({ commands });
    session.engine.load(docWith([]));
    session.engine.setTool("geometry");
    const messages: string[] = [];
    const tool = constructionTool(session, (text) => messages.push(text));
    const tap = (x: number, y: number) => {
      session.engine.beginGesture();
      tool.press({ x, y, sx: x, sy: y });
      tool.release();
      session.engine.endGesture();
    };
    return { session, engine: session.engine, tool, tap, list: () => currentBoard(session.engine.doc).geometry };
  }

  it("an undo that removes the pending point drops the pick: the next tap starts anew", () => {
    const { engine, tool, tap, list } = sessionSetup();
    tool.setMode("segment");
    tap(100, 100);
    expect(tool.state.pending).toHaveLength(1);
    engine.undo();
    expect(tool.state.pending).toEqual([]);
    tap(200, 200);
    expect(list().map((o) => o.kind)).toEqual(["point"]);
    expect(promptOf(tool.state.mode, tool.state.pending.length)).toBe("Chọn 2 điểm · đã chọn 1");
  });

  it("another page, or leaving the tool, drops picks and selection", () => {
    const { engine, tool, tap } = sessionSetup();
    tool.setMode("segment");
    tap(100, 100);
    engine.commit(addPage(engine.doc));
    expect(tool.state.pending).toEqual([]);
    tool.setMode("point");
    tap(300, 300);
    tool.setMode("move");
    tap(300, 300);
    expect(tool.state.selected).not.toBe(null);
    engine.setTool("pen");
    expect(tool.state.selected).toBe(null);
  });
});

describe("a document with broken steps", () => {
  const text = `{"schemaVersion":2,"id":"les_b","title":"T","pages":[{"id":"pg_1","geometry":[
    {"id":"fwd","kind":"midpoint","a":"P","b":"Q","label":"M"},
    {"id":"P","kind":"point","x":100,"y":100,"label":"P"},
    {"id":"Q","kind":"point","x":300,"y":100,"label":"Q"},
    {"id":"self","kind":"segment","a":"self","b":"P"},
    {"id":"N","kind":"point","x":null,"y":5,"label":"N"},
    {"id":"H","kind":"point","x":1e400,"y":5,"label":"H"},
    {"id":"pq","kind":"segment","a":"P","b":"Q"}]}]}`;

  it("loads, lists the broken ones as undefined, and a drag beside them saves finite numbers only", () => {
    const { tool, drag, engine } = setup();
    engine.load(parseDocument(text));
    const objects = currentBoard(engine.doc).geometry;
    expect(objectNames(objects, evaluated(objects))).toEqual([
      "Trung điểm M (không xác định)",
      "Điểm P",
      "Điểm Q",
      "Đoạn ?P (không xác định)",
      "Điểm N (không xác định)",
      "Điểm H (không xác định)",
      "Đoạn PQ",
    ]);
    tool.setMode("move");
    drag([[100, 100], [150.5, 180.25]]);
    const saved = JSON.parse(JSON.stringify(engine.doc)).pages[0].geometry as Record<string, unknown>[];
    const numbers = saved.flatMap((o) => Object.values(o).filter((v) => typeof v === "number") as number[]);
    expect(numbers.every(Number.isFinite)).toBe(true);
    expect(saved[1]).toEqual({ id: "P", kind: "point", x: 150.5, y: 180.25, label: "P" });
  });
});
