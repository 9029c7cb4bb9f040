// Benchmark page: the real board screen over the real lesson commands and HTTP transport
// (through the runner's proxy, which adds the token), with measurement functions the runner calls.
import { createRoot } from "react-dom/client";
import { BoardScreen } from "../../frontend/src/board/BoardScreen";
import { BoardSession } from "../../frontend/src/board/session";
import { appendItem, createDocument } from "../../frontend/src/doc/document";
import { escapedDocument } from "../../frontend/src/doc/serialise";
import { lessonCommands } from "../../frontend/src/board/saver";
import { CommandClient } from "../../frontend/src/shell/commandClient";
import { HttpTransport } from "../../frontend/src/shell/transport";
import { generatedStrokes } from "./strokes";

const commands = lessonCommands(new CommandClient(new HttpTransport({ base: "", token: "" })));

const session = new BoardSession({ commands });
createRoot(document.getElementById("root")!).render(<BoardScreen session={session} />);

const engine = session.engine;
const canvases = () => [...document.querySelectorAll<HTMLCanvasElement>("canvas.board-canvas")];
const boardRect = () => document.querySelector(".board")!.getBoundingClientRect();
/** Forces the canvas's pending drawing to be rasterised, so timings include it. */
const settle = (canvas: HTMLCanvasElement) => canvas.getContext("2d")!.getImageData(0, 0, 1, 1);
const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));
/** Waits until every committed stroke is on the dry canvas. */
async function drawn() {
  while (!engine.paintNow(false)) await nextFrame();
}

const stats = (xs: number[]) => {
  const sorted = [...xs].sort((a, b) => a - b);
  return {
    mean: xs.reduce((a, b) => a + b, 0) / xs.length,
    p95: sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * 0.95))],
  };
};

declare global {
  interface Window {
    bench: Record<string, (...args: never[]) => unknown>;
  }
}

window.bench = {
  /** Saves a lesson with `count` strokes on its one page through lesson_save; returns its id. */
  async prepare(count: number) {
    const id = await commands.newId();
    let doc = createDocument(id, "Bench", "grid_5mm", Date.now());
    const page = { ...doc.pages[0], strokes: generatedStrokes(count) };
    doc = { ...doc, pages: [page] };
    await commands.save(id, escapedDocument(doc, Date.now()), null);
    return id;
  },

  /** lesson_open → parse → load → first painted frame, and until every stroke is painted (ms, frames). */
  async openToFirstPaint(id: string) {
    const t0 = performance.now();
    await session.open(id);
    await nextFrame();
    settle(canvases()[0]);
    const first = performance.now() - t0;
    // The board's own frames fill in the rest.
    let frames = 1;
    for (; !engine.inkDrawn; frames++) await nextFrame();
    settle(canvases()[0]);
    return { first, complete: performance.now() - t0, frames };
  },

  /**
   * Opens the lesson, writes one stroke at once, and lets the autosave run on its own (its timer,
   * its slices) while the ink fills in: the longest gap between the page's tasks until it is saved.
   */
  async autosaveAfterOpen(id: string) {
    await session.open(id);
    await nextFrame();
    const stroke = generatedStrokes(1)[0];
    engine.commit(appendItem(engine.doc, "strokes", { ...stroke, id: "st_after_open" }));
    let longest = 0;
    let last = performance.now();
    let watching = true;
    const tick = () => {
      const t = performance.now();
      longest = Math.max(longest, t - last);
      last = t;
      if (watching) setTimeout(tick, 0);
    };
    setTimeout(tick, 0);
    while (session.saver.status.kind !== "saved") {
      if (session.saver.status.kind === "error") throw new Error(JSON.stringify(session.saver.status));
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
    watching = false;
    return longest;
  },

  /** Wet-pass time per frame while drawing a stroke of `samples` samples. */
  async wetFrames(samples: number) {
    await drawn();
    const r = boardRect();
    const at = (i: number) => ({ pointerId: 9, pointerType: "pen", clientX: r.left + 200 + i * 3, clientY: r.top + 200 + 40 * Math.sin(i / 10), pressure: 0.5 });
    engine.setTool("pen");
    engine.pointerDown(at(0), r);
    engine.paintNow(false);
    const times: number[] = [];
    const wet = canvases()[1];
    for (let i = 1; i < samples; i++) {
      engine.pointerMove(at(i), r);
      const t0 = performance.now();
      engine.paintNow(false);
      settle(wet);
      times.push(performance.now() - t0);
    }
    engine.pointerCancel(at(samples));
    engine.paintNow(false);
    return stats(times);
  },

  /** Dry redraws while panning (committed ink kept as a bitmap). */
  async dryPan(frames: number) {
    await drawn();
    const dry = canvases()[0];
    const times: number[] = [];
    for (let i = 0; i < frames; i++) {
      engine.panToPagePoint(640 + (i % 10), 410);
      const t0 = performance.now();
      engine.paintNow(true);
      settle(dry);
      times.push(performance.now() - t0);
    }
    return stats(times);
  },

  /** Redraws of every stroke after a zoom step: total time, and the frames it is spread over. */
  async dryFull(rounds: number) {
    const dry = canvases()[0];
    const totals: number[] = [];
    const frames: number[] = [];
    await drawn();
    for (let i = 0; i < rounds; i++) {
      engine.setZoom(engine.view.zoom * (i % 2 === 0 ? 1.25 : 0.8));
      engine.paintNow(true);
      // Let the zoom rest without giving frames a chance to start drawing.
      for (const until = performance.now() + 150; performance.now() < until; );
      let total = 0;
      for (let done = false; !done; ) {
        const t0 = performance.now();
        done = engine.paintNow(true);
        settle(dry);
        const t = performance.now() - t0;
        frames.push(t);
        total += t;
      }
      totals.push(total);
    }
    return { total: stats(totals), frame: stats(frames) };
  },

  /** Main-thread time of autosaves after one new stroke each (the first serialises everything). */
  async autosave(rounds: number) {
    const times: number[] = [];
    for (let i = 0; i < rounds; i++) {
      const stroke = generatedStrokes(1)[0];
      engine.commit(appendItem(engine.doc, "strokes", { ...stroke, id: `st_extra${i}` }));
      const t0 = performance.now();
      const done = session.saver.flush();
      times.push(performance.now() - t0);
      await done;
      if (session.saver.status.kind !== "saved") throw new Error(JSON.stringify(session.saver.status));
    }
    return { first: times[0], later: stats(times.slice(1)) };
  },
};
