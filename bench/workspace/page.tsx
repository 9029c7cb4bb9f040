// Benchmark page: the editor workspace as the product shows it (ribbon, outline, rulers, board,
// status bar, command ring and the window's key handling) over the real lesson commands and
// HTTP transport, with measurement functions the runner calls.
import { BoardWorkspace } from "../../frontend/src/app/BoardWorkspace";
import { appendItem, createDocument } from "../../frontend/src/doc/document";
import { escapedDocument } from "../../frontend/src/doc/serialise";
import type { LessonDocument } from "../../frontend/src/doc/types";
import { handleKeyDown } from "../../frontend/src/shell/keyboard";
import { CommandRing } from "../../frontend/src/workspace/CommandRing";
import { runAction } from "../../frontend/src/workspace/dispatcher";
import { registerGeometry } from "../../frontend/src/geometry/register";
import { registerWorkspace } from "../../frontend/src/workspace/register";
import { commands, mountScreen, services, session } from "../board/screen";
import { generatedStrokes } from "../board/strokes";
import "../../frontend/src/app/app.css";

// Ink redrawn on any canvas: pen strokes are filled outlines (Path2D), which nothing else fills.
let inkFills = 0;
for (const proto of [CanvasRenderingContext2D.prototype, OffscreenCanvasRenderingContext2D.prototype]) {
  const fill = proto.fill as (...args: unknown[]) => void;
  proto.fill = function (this: unknown, ...args: unknown[]) {
    if (args[0] instanceof Path2D) inkFills++;
    return fill.apply(this, args);
  } as typeof proto.fill;
}

registerWorkspace(services);
registerGeometry();
window.addEventListener("keydown", (event) => handleKeyDown(services, event));
mountScreen(
  <div className="app">
    <main className="workspace">
      <BoardWorkspace />
    </main>
    <CommandRing session={session} />
  </div>,
);

const engine = session.engine;
const app = () => services.app.getState();
const dryCanvas = () => document.querySelector<HTMLCanvasElement>("canvas.board-canvas")!;
/** Forces the canvas's pending drawing to be rasterised, so timings include it. */
const settle = (canvas: HTMLCanvasElement) => canvas.getContext("2d")!.getImageData(0, 0, 1, 1);
const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));
async function drawn() {
  while (!engine.paintNow(false)) await nextFrame();
}
const key = (k: string) => window.dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true, cancelable: true }));

let extraStrokes = 0;

const stats = (xs: number[]) => {
  const sorted = [...xs].sort((a, b) => a - b);
  return {
    mean: xs.reduce((a, b) => a + b, 0) / xs.length,
    p95: sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * 0.95))]!,
    max: sorted.at(-1)!,
  };
};

/** Frames from now until one shows every committed stroke of the board: its end, in ms since `t0`. */
async function wholePageShown(t0: number): Promise<number> {
  for (;;) {
    await nextFrame();
    if (engine.inkDrawn) {
      settle(dryCanvas());
      return performance.now() - t0;
    }
  }
}

declare global {
  interface Window {
    bench: Record<string, (...args: never[]) => unknown>;
  }
}

window.bench = {
  /** Saves a lesson of `pages` pages with `strokes` strokes each; returns its id and JSON size. */
  async prepare(pages: number, strokes: number) {
    const id = await commands.newId();
    const base = createDocument(id, "Bench", "grid_5mm", Date.now());
    const ink = generatedStrokes(strokes);
    const doc: LessonDocument = {
      ...base,
      pages: Array.from({ length: pages }, (_, p) => ({
        ...base.pages[0]!,
        id: `pg_bench${p}`,
        name: `Trang ${p + 1}`,
        strokes: ink.map((s) => ({ ...s, id: `${s.id}_${p}` })),
      })),
    };
    const text = escapedDocument(doc, Date.now());
    await commands.save(id, text, null);
    return { id, bytes: new Blob(text.parts as BlobPart[]).size };
  },

  /** Opens the lesson and waits until all its ink is shown. */
  async open(id: string) {
    await session.open(id);
    await drawn();
  },

  /**
   * Presents the open lesson and pages through it with PageDown to the end, goes back with
   * "first-page", then half way forward and back again with PageDown and PageUp, each change after
   * `idleMs` of a teacher speaking, timed from the key event (or the command) to the end of the
   * first frame showing the whole new page.
   */
  async presentPaging(idleMs: number) {
    await runAction(services, "view:present");
    await drawn();
    const count = engine.doc.pages.length;
    const changes: number[] = [];
    const turn = async (k: string) => {
      await new Promise((resolve) => setTimeout(resolve, idleMs));
      const t0 = performance.now();
      key(k);
      changes.push(await wholePageShown(t0));
    };
    for (let i = 1; i < count; i++) await turn("PageDown");
    await new Promise((resolve) => setTimeout(resolve, idleMs));
    const t0 = performance.now();
    await runAction(services, "command:first-page");
    const first = await wholePageShown(t0);
    const half = Math.floor(count / 2);
    for (let i = 0; i < half; i++) await turn("PageDown");
    for (let i = 0; i < half; i++) await turn("PageUp");
    await runAction(services, "view:leave-presentation");
    return { ...stats(changes), first, count: changes.length };
  },

  /**
   * Q, `rounds` times, each right after a frame: the main-thread work until the ring is laid out
   * (key handling, rendering, style and layout); the time until the frame that paints it has been
   * painted on the main thread, less the idle wait for that frame's start (the display's clock,
   * which no work of ours shortens); and that time with the wait in it. Then Escape. Ink redrawn
   * is counted.
   */
  async ringOpen(rounds: number) {
    await drawn();
    const work: number[] = [];
    const painted: number[] = [];
    const withWait: number[] = [];
    const fillsBefore = inkFills;
    for (let i = 0; i < rounds; i++) {
      await nextFrame();
      const t0 = performance.now();
      key("q");
      for (let k = 0; k < 100 && !document.querySelector(".ring-backdrop"); k++) await Promise.resolve();
      while (!document.querySelector(".ring-backdrop")) await new Promise((resolve) => setTimeout(resolve, 0));
      document.querySelector(".ring")!.getBoundingClientRect();
      const ready = performance.now();
      // The frame's callbacks run at its start; a message posted there is handled after its paint.
      const { start, end } = await new Promise<{ start: number; end: number }>((resolve) =>
        requestAnimationFrame(() => {
          const start = performance.now();
          const channel = new MessageChannel();
          channel.port1.onmessage = () => {
            settle(dryCanvas());
            resolve({ start, end: performance.now() });
          };
          channel.port2.postMessage(null);
        }),
      );
      work.push(ready - t0);
      painted.push(end - t0 - Math.max(0, start - ready));
      withWait.push(end - t0);
      key("Escape");
      await nextFrame();
    }
    return { work: stats(work), painted: stats(painted), withWait: stats(withWait), inkFills: inkFills - fillsBefore };
  },

  /** Shows or hides the outline and the rulers. */
  async chrome(shown: boolean) {
    app().set({ outlineOpen: shown, showRuler: shown });
    await drawn();
    await nextFrame();
  },

  /** One committed stroke, marked "stroke:<round>" for the trace; waits two frames after. */
  async commitStroke(round: number) {
    const stroke = generatedStrokes(1)[0]!;
    performance.mark(`stroke:${round}`);
    engine.commit(appendItem(engine.doc, "strokes", { ...stroke, id: `st_extra${extraStrokes++}` }));
    await nextFrame();
    await nextFrame();
    await new Promise((resolve) => setTimeout(resolve, 200));
  },
};
