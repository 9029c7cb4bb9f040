// Benchmark page: the real board screen with the geometry layer and bar, over the real lesson
// commands and HTTP transport, with measurement functions the runner calls.
import type { InkJob } from "../../frontend/src/board/inkJob";
import { createDocument, currentBoard } from "../../frontend/src/doc/document";
import { escapedDocument } from "../../frontend/src/doc/serialise";
import type { LooseItem } from "../../frontend/src/doc/types";
import { labelAt } from "../../frontend/src/geometry/construction";
import { evaluate } from "../../frontend/src/geometry/evaluate";
import type { GeometryObject } from "../../frontend/src/geometry/objects";
import { registerGeometry } from "../../frontend/src/geometry/register";
import { constructionTool } from "../../frontend/src/geometry/wiring";
import { commands, mountScreen, session } from "../board/screen";
import { generatedStrokes } from "../board/strokes";

// Ink redrawn on the page's canvases: pen strokes are filled outlines (Path2D), which nothing else fills.
let inkFills = 0;
for (const proto of [CanvasRenderingContext2D.prototype, OffscreenCanvasRenderingContext2D.prototype]) {
  const fill = proto.fill as (...args: unknown[]) => void;
  proto.fill = function (this: unknown, ...args: unknown[]) {
    if (args[0] instanceof Path2D) inkFills++;
    return fill.apply(this, args);
  } as typeof proto.fill;
}
// Ink sheets rebuilt by the ink worker, which draws on its own canvases: every job posted to it.
let inkJobs = 0;
const post = Worker.prototype.postMessage as (...args: unknown[]) => void;
Worker.prototype.postMessage = function (this: Worker, ...args: unknown[]) {
  const message = args[0] as Partial<InkJob> | null;
  if (message && typeof message.job === "number" && message.keys instanceof Uint32Array) inkJobs++;
  return post.apply(this, args);
} as typeof Worker.prototype.postMessage;

const tool = constructionTool(session, () => {});
const engine = session.engine;
registerGeometry();
mountScreen();

const ANCHORS = ["A1", "A2", "A3"];

/**
 * A free point P with everything else built on it, in groups of five: the midpoint of the last
 * point and an anchor, the segment to it, the circle about it, the perpendicular to that segment
 * through it, and where that perpendicular crosses the circle. Besides: three anchors and a free
 * point Q on which nothing depends. 5 + 5 × `groups` objects.
 */
function construction(groups: number): GeometryObject[] {
  let n = 0;
  const label = () => labelAt(n++);
  const list: GeometryObject[] = [
    { id: "P", kind: "point", x: 640, y: 410, label: label() },
    { id: "Q", kind: "point", x: 200, y: 150, label: label() },
    { id: "A1", kind: "point", x: 300, y: 660, label: label() },
    { id: "A2", kind: "point", x: 1000, y: 660, label: label() },
    { id: "A3", kind: "point", x: 640, y: 110, label: label() },
  ];
  let last = "P";
  for (let i = 0; i < groups; i++) {
    const x = `x${i}`;
    list.push(
      { id: x, kind: "midpoint", a: last, b: ANCHORS[i % 3], label: label() },
      { id: `s${i}`, kind: "segment", a: last, b: x, color: "#1d4ed8" },
      { id: `c${i}`, kind: "circle", center: x, through: last, color: "#059669" },
      { id: `p${i}`, kind: "perpendicular", line: `s${i}`, through: x, color: "#dc2626" },
      { id: `i${i}`, kind: "intersection", a: `p${i}`, b: `c${i}`, which: 0, label: label() },
    );
    last = x;
  }
  return list;
}

const CONSTRUCTIONS: Record<string, () => GeometryObject[]> = {
  full: () => construction(99),
  onePoint: () => [{ id: "P", kind: "point", x: 640, y: 410, label: "A" }],
};

const stats = (xs: number[]) => {
  const sorted = [...xs].sort((a, b) => a - b);
  return {
    mean: xs.reduce((a, b) => a + b, 0) / xs.length,
    p95: sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * 0.95))],
  };
};

const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

/**
 * Runs `work` at the start of a frame and resolves to the main-thread time until that frame is
 * painted: the work, the renders it causes, the frame's callbacks, style, layout and paint. The
 * message posted from the frame callback is handled only after the frame's rendering.
 */
function paintedFrame(work: () => void): Promise<number> {
  return new Promise((resolve) =>
    requestAnimationFrame(() => {
      const t0 = performance.now();
      work();
      const channel = new MessageChannel();
      channel.port1.onmessage = () => {
        channel.port1.close();
        resolve(performance.now() - t0);
      };
      channel.port2.postMessage(null);
    }),
  );
}

declare global {
  interface Window {
    bench: Record<string, (...args: never[]) => unknown>;
  }
}

window.bench = {
  /** Saves a lesson with bench/board's strokes and the named construction; returns its id. */
  async prepare(name: string, strokes: number) {
    const id = await commands.newId();
    const doc = createDocument(id, "Bench", "grid_5mm", Date.now());
    const page = { ...doc.pages[0], strokes: generatedStrokes(strokes), geometry: CONSTRUCTIONS[name]() as LooseItem[] };
    await commands.save(id, escapedDocument({ ...doc, pages: [page] }, Date.now()), null);
    return id;
  },

  /** Ink sheets sent to the worker so far: none when the board's ink is drawn on the page. */
  inkJobs: () => inkJobs,

  /** Opens the lesson, waits for all its ink, and takes the geometry tool in "move" mode. */
  async open(id: string) {
    await session.open(id);
    while (!engine.paintNow(false)) await nextFrame();
    engine.setTool("geometry");
    tool.setMode("move");
    await nextFrame();
    await nextFrame();
  },

  /** Drags free point `id` around a circle, one move per frame: time per frame, ink strokes filled on the page and ink sheets sent to the worker. */
  async drag(id: string, moves: number) {
    const start = currentBoard(engine.doc).geometry.find((o) => o.id === id) as { x: number; y: number };
    const [fillsBefore, jobsBefore] = [inkFills, inkJobs];
    const before = engine.doc;
    engine.beginGesture();
    tool.press({ x: start.x, y: start.y, sx: 0, sy: 0 });
    const times: number[] = [];
    for (let i = 1; i <= moves; i++) {
      const angle = (i / moves) * 2 * Math.PI;
      const p = { x: start.x + 90 * Math.sin(angle), y: start.y - 90 + 90 * Math.cos(angle), sx: 100, sy: 0 };
      times.push(await paintedFrame(() => tool.move(p)));
    }
    tool.release();
    engine.endGesture();
    if (engine.doc === before) throw new Error(`point ${id} was not dragged`);
    engine.undo();
    await nextFrame();
    return { ...stats(times), inkFills: inkFills - fillsBefore, inkJobs: inkJobs - jobsBefore };
  },

  /** Time of one evaluation of the named construction: the median of `batches` batches of 20. */
  evaluation(name: string, batches: number) {
    const list = CONSTRUCTIONS[name]();
    for (let i = 0; i < 100; i++) evaluate(list);
    const times: number[] = [];
    for (let b = 0; b < batches; b++) {
      const t0 = performance.now();
      for (let i = 0; i < 20; i++) evaluate(list);
      times.push((performance.now() - t0) / 20);
    }
    times.sort((a, b) => a - b);
    return { ms: times[Math.floor(batches / 2)], objects: list.length, defined: evaluate(list).byId.size };
  },
};
