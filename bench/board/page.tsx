// Benchmark page: the real board screen over the real lesson commands and HTTP transport
// (see screen.tsx), with measurement functions the runner calls.
import { appendItem, createDocument } from "../../frontend/src/doc/document";
import { escapedDocument } from "../../frontend/src/doc/serialise";
import { commands, mountScreen, session } from "./screen";
import { generatedStrokes } from "./strokes";

// The editor's layout around the board, as the product shows it.
mountScreen();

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

  /** Shows an empty lesson (the baseline of writing at once). */
  async openEmpty() {
    const id = await commands.newId();
    const doc = createDocument(id, "Empty", "grid_5mm", Date.now());
    await commands.save(id, escapedDocument(doc, Date.now()), null);
    await session.open(id);
    await drawn();
  },

  /**
   * Writing at once: opens the lesson (or, without `id`, stays on the board shown) and, from the
   * first painted frame until all ink is in, draws one stroke with a pen sample every 8 ms as the
   * board's own frames run. Returns each frame's main-thread time (its callbacks plus rasterising
   * both canvases), the main-thread tasks the browser reports as long (>= 50 ms), and the longest
   * stretch in which no other task got a turn. Without `id` the stroke lasts `emptyMs` on the board shown.
   */
  async writeWhileOpening(id: string | null, emptyMs = 0) {
    if (id) {
      await session.open(id);
      await nextFrame();
    } else {
      await drawn();
    }
    const start = performance.now();
    const frames: number[] = [];
    const longTasks: number[] = [];
    const observer = new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) if (entry.startTime >= start) longTasks.push(entry.duration);
    });
    observer.observe({ type: "longtask" });
    const [dry, wet] = canvases();
    const realFrame = window.requestAnimationFrame;
    window.requestAnimationFrame = (cb) =>
      realFrame((t) => {
        const t0 = performance.now();
        cb(t);
        settle(dry);
        settle(wet);
        frames.push(performance.now() - t0);
      });
    let longest = 0;
    let last = performance.now();
    const channel = new MessageChannel();
    let watching = true;
    channel.port1.onmessage = () => {
      const t = performance.now();
      longest = Math.max(longest, t - last);
      last = t;
      if (watching) setTimeout(() => channel.port2.postMessage(null), 0);
    };
    channel.port2.postMessage(null);
    const r = boardRect();
    const at = (i: number) => ({ pointerId: 9, pointerType: "pen", clientX: r.left + 100 + (i % 400) * 2, clientY: r.top + 300 + 60 * Math.sin(i / 10), pressure: 0.5 });
    engine.setTool("pen");
    engine.pointerDown(at(0), r);
    let i = 1;
    const done = () => (id ? engine.inkDrawn : performance.now() - start >= emptyMs);
    while (!done()) {
      await new Promise((resolve) => setTimeout(resolve, 8));
      engine.pointerMove(at(i++), r);
    }
    const inkMs = performance.now() - start;
    engine.pointerCancel(at(i));
    await nextFrame();
    watching = false;
    window.requestAnimationFrame = realFrame;
    await new Promise((resolve) => setTimeout(resolve, 50));
    observer.disconnect();
    return { frames: stats(frames), count: frames.length, longTasks: longTasks.sort((a, b) => b - a), longestGap: longest, inkMs, samples: i };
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

  /** Redraws of every stroke after a zoom step: time until done, and the main-thread time of its frames. */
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
      // Sheets of many strokes are drawn by the ink worker: frames show its pieces as they come.
      const begin = performance.now();
      for (let done = false; !done; ) {
        const t0 = performance.now();
        done = engine.paintNow(true);
        settle(dry);
        frames.push(performance.now() - t0);
        if (!done) await nextFrame();
      }
      totals.push(performance.now() - begin);
    }
    return { total: stats(totals), frame: stats(frames) };
  },

  /**
   * One new stroke per round, then its save: the first asked for at once (as leaving or switching
   * lessons does), the others left to the autosave (its timer, its slices). Each round puts a mark
   * "save:<round>" on the page's timeline at the change; the runner reads the main-thread tasks
   * from there to the save's request in a trace. Returns the baseline: JSON.stringify of the same
   * document in one go.
   */
  async autosave(rounds: number) {
    const stringify: number[] = [];
    for (let i = 0; i < rounds; i++) {
      const stroke = generatedStrokes(1)[0];
      performance.mark(`save:${i}`);
      engine.commit(appendItem(engine.doc, "strokes", { ...stroke, id: `st_extra${i}` }));
      if (i === 0) await session.saver.flush();
      // Waiting by frames, so that no timer of the benchmark's own runs among the autosave's.
      while (session.saver.status.kind !== "saved") {
        if (session.saver.status.kind === "error") throw new Error(JSON.stringify(session.saver.status));
        await nextFrame();
      }
      const t0 = performance.now();
      JSON.stringify(engine.doc);
      stringify.push(performance.now() - t0);
    }
    return stats(stringify.slice(1));
  },

  /** The floor of opening: the lesson_open reply fetched and its document text parsed, no board. */
  async openFloor(id: string) {
    const t0 = performance.now();
    JSON.parse((await commands.open(id)).json);
    return performance.now() - t0;
  },
};
