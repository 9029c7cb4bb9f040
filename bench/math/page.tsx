// Benchmark page: the real board screen with the mathematics widgets, over the real lesson
// commands (through the runner's proxy), with measurement functions the runner calls.
import { createRoot } from "react-dom/client";
import { BoardView } from "../../frontend/src/board/BoardView";
import { lessonCommands } from "../../frontend/src/board/saver";
import { BoardSession } from "../../frontend/src/board/session";
import { registerWidgetKind } from "../../frontend/src/board/widgets";
import { createDocument } from "../../frontend/src/doc/document";
import { escapedDocument } from "../../frontend/src/doc/serialise";
import type { GraphItem, StrokeItem } from "../../frontend/src/doc/types";
import { compile } from "../../frontend/src/math/compile";
import { parseExpression } from "../../frontend/src/math/expression";
import { newGraphFunction, newGraphItem } from "../../frontend/src/math/items";
import { MathWidgets } from "../../frontend/src/math/MathWidgets";
import { varTableLayout } from "../../frontend/src/math/tableLayout";
import { CommandClient } from "../../frontend/src/shell/commandClient";
import { HttpTransport } from "../../frontend/src/shell/transport";

export const RATIONAL = "(x^6 - 5x^4 + 4x^2 + x)/(x^2 - 1)";
const rationalByHand = (x: number) => {
  const x2 = x * x;
  return (x2 * x2 * x2 - 5 * x2 * x2 + 4 * x2 + x) / (x2 - 1);
};

// The drags below are synthetic pointer events, which no pointer backs: capturing one would throw.
Element.prototype.setPointerCapture = () => {};

const commands = lessonCommands(new CommandClient(new HttpTransport({ base: "", token: "" })));
const session = new BoardSession({ commands });
registerWidgetKind(MathWidgets);
createRoot(document.getElementById("root")!).render(
  <div style={{ display: "flex", flexDirection: "column", height: "100%" }}>
    <BoardView session={session} />
  </div>,
);
const engine = session.engine;
const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));
/** Resolves after the tasks already queued (React renders in one such task). */
const afterQueuedTasks = () =>
  new Promise<void>((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(null);
  });

function strokes(count: number): StrokeItem[] {
  let seed = 42;
  const rnd = () => ((seed = (seed * 1664525 + 1013904223) >>> 0) / 2 ** 32);
  return Array.from({ length: count }, (_, i) => {
    let x = 40 + rnd() * 1200, y = 40 + rnd() * 740;
    const points: number[] = [];
    for (let k = 0; k < 24; k++) {
      points.push(Math.round(x * 100) / 100, Math.round(y * 100) / 100, 0.5);
      x += (rnd() - 0.5) * 12 + 2;
      y += (rnd() - 0.5) * 12;
    }
    const xs = points.filter((_, k) => k % 3 === 0), ys = points.filter((_, k) => k % 3 === 1);
    return { id: `st_bench${i}`, tool: "pen", color: "#0f172a", width: 2.5, layer: "base", bbox: [Math.min(...xs), Math.min(...ys), Math.max(...xs), Math.max(...ys)], points };
  });
}

/** A frame 666 units wide: 667 samples for each of its three functions, 2,001 in all. */
function frame(functions: string[]): GraphItem {
  const item = newGraphItem(300, 120);
  return { ...item, width: 666, functions: functions.map((expr, k) => newGraphFunction(k, expr)) };
}

const stats = (xs: number[]) => {
  const sorted = [...xs].sort((a, b) => a - b);
  return { mean: xs.reduce((a, b) => a + b, 0) / xs.length, p95: sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * 0.95))] };
};

declare global {
  interface Window {
    bench: Record<string, (...args: never[]) => unknown>;
  }
}

window.bench = {
  /** Saves and opens a lesson with `count` strokes and two frames: one empty, one with three functions. */
  async prepare(count: number) {
    const id = await commands.newId();
    const doc = createDocument(id, "Bench", "grid_5mm", Date.now());
    const empty = { ...frame([]), id: "gr_empty", y: 80 };
    const full = { ...frame(["tan x", RATIONAL, "sin x + x"]), id: "gr_full", y: 600 };
    const page = { ...doc.pages[0], strokes: strokes(count), graphs: [empty, full] };
    await commands.save(id, escapedDocument({ ...doc, pages: [page] }, Date.now()), null);
    await session.open(id);
    while (!engine.paintNow(false)) await nextFrame();
  },

  /** Main-thread time per frame of a mouse drag over a frame's plot: the move, the render, style and layout. */
  async pan(frameId: string, moves: number) {
    const plot = document.querySelectorAll<HTMLElement>(".graph-plot")[frameId === "gr_empty" ? 0 : 1];
    const box = plot.getBoundingClientRect();
    const event = (type: string, i: number) =>
      new PointerEvent(type, { bubbles: true, pointerId: 7, pointerType: "mouse", button: 0, buttons: 1, clientX: box.left + 300 + (i % 40) * 3, clientY: box.top + 150 + (i % 20) * 2 });
    plot.dispatchEvent(event("pointerdown", 0));
    await nextFrame();
    const times: number[] = [];
    for (let i = 1; i <= moves; i++) {
      await nextFrame();
      const t0 = performance.now();
      plot.dispatchEvent(event("pointermove", i));
      const moved = performance.now() - t0;
      // The drag shows its view on the next animation frame; React renders in a task after it.
      await nextFrame();
      const t1 = performance.now();
      await afterQueuedTasks();
      document.body.getBoundingClientRect();
      times.push(moved + performance.now() - t1);
    }
    plot.dispatchEvent(event("pointercancel", moves + 1));
    return stats(times);
  },

  /** The variation table of the rational as its text changes (parse, compile, analyse, lay out), and 2,001 plain evaluations. */
  table(rounds: number) {
    const times: number[] = [];
    const plain: number[] = [];
    for (let i = 0; i < rounds; i++) {
      const text = RATIONAL + " ".repeat(i % 50 + 1) + (i >= 50 ? "+0".repeat(1 + Math.floor(i / 50)) : "");
      let t0 = performance.now();
      varTableLayout(text, -3, 3, 520);
      times.push(performance.now() - t0);
      const f = compile(parseExpression(text));
      t0 = performance.now();
      let sum = 0;
      for (let k = 0; k <= 2000; k++) sum += f(-3 + (6 * k) / 2000);
      plain.push(performance.now() - t0 + (sum === 0.5 ? 1 : 0));
    }
    return { table: stats(times), plain: stats(plain) };
  },

  /** The compiled rational against the same function written by hand, over 10⁶ points. */
  evaluator(rounds: number) {
    const f = compile(parseExpression(RATIONAL));
    const run = (g: (x: number) => number) => {
      const t0 = performance.now();
      let sum = 0;
      for (let k = 0; k < 1_000_000; k++) sum += g(-3 + k * 6e-6);
      return [performance.now() - t0, sum] as const;
    };
    const compiled: number[] = [];
    const byHand: number[] = [];
    for (let i = 0; i < rounds; i++) {
      compiled.push(run(f)[0]);
      byHand.push(run(rationalByHand)[0]);
    }
    return { compiled: stats(compiled), byHand: stats(byHand) };
  },
};
