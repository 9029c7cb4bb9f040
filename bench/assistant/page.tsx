// Benchmark page: the board screen over the real lesson commands and HTTP transport, with the
// assistant's conversation placing a plan on it and the selection picture the "Hỏi AI" dialog sends.
import { createConversation } from "../../frontend/src/assistant/conversation";
import { createDocument } from "../../frontend/src/doc/document";
import { escapedDocument } from "../../frontend/src/doc/serialise";
import type { BoardPage } from "../../frontend/src/doc/types";
import { selectionImage } from "../../frontend/src/handwriting/picture";
import { newCalculator, newGraphItem, newVarTable } from "../../frontend/src/math/items";
import type { AiAnswer } from "../../frontend/src/shell/commandTypes";
import { commands, mountScreen, session } from "../board/screen";
import { generatedStrokes } from "../board/strokes";

mountScreen();
const engine = session.engine;
const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

/** A twelve-action plan of every kind the assistant places, fenced as models write it. */
const PLAN =
  "```json\n" +
  JSON.stringify({
    reply: "Đã vẽ.",
    actions: [
      { tool: "add_graph", functions: ["x^3 - 3x", "sin(x)"] },
      { tool: "add_function", expr: "x^2" },
      { tool: "add_var_table", expr: "x^3 - 3x", xMin: -3, xMax: 3 },
      { tool: "add_text", text: "Nhận xét: hàm số đồng biến trên các khoảng…" },
      { tool: "add_geometry", points: [{ label: "A", x: 0, y: 0 }, { label: "B", x: 6, y: 0 }, { label: "C", x: 2, y: 4 }], midpoints: [{ a: "B", b: "C", label: "M" }], segments: [["A", "M"]], polygons: [["A", "B", "C"]], circles: [{ center: "A", through: "M" }] },
      { tool: "add_calculator" },
      { tool: "add_page", name: "Luyện tập" },
      { tool: "add_graph", functions: ["ln(x)"] },
      { tool: "add_solid", preset: "cube" },
      { tool: "add_text", text: "Bài 2" },
      { tool: "add_var_table", expr: "ln(x)", xMin: 0.5, xMax: 5 },
      { tool: "add_calculator" },
    ],
  }) +
  "\n```";

/** Fifty items of the kinds the layout reads, spread over the page. */
function items(): Partial<BoardPage> {
  const at = (i: number) => [40 + (i % 5) * 240, 40 + Math.floor(i / 5) * 70] as const;
  return {
    graphs: Array.from({ length: 10 }, (_, i) => newGraphItem(...at(i))),
    varTables: Array.from({ length: 10 }, (_, i) => newVarTable(...at(10 + i), "x^2", -1, 1)),
    calculators: Array.from({ length: 10 }, (_, i) => newCalculator(...at(20 + i))),
    texts: Array.from({ length: 20 }, (_, i) => ({ id: `tx_b${i}`, x: at(30 + i)[0], y: at(30 + i)[1], width: 200, text: `Ô chữ ${i}`, color: "#000", fontSize: 16 })),
  };
}

declare global {
  interface Window {
    bench: Record<string, (...args: never[]) => unknown>;
  }
}

window.bench = {
  /** Saves a one-page lesson with `strokes` strokes and, when `withItems`, fifty items; returns its id. */
  async prepare(strokes: number, withItems: boolean) {
    const id = await commands.newId();
    const doc = createDocument(id, "Bench", "grid_5mm", Date.now());
    const page = { ...doc.pages[0]!, strokes: generatedStrokes(strokes), ...(withItems ? items() : {}) };
    await commands.save(id, escapedDocument({ ...doc, pages: [page] }, Date.now()), null);
    return id;
  },

  async open(id: string) {
    await session.open(id);
    while (!engine.paintNow(false)) await nextFrame();
  },

  /**
   * The plan answered `rounds` times: main-thread time from the answer's arrival to the committed
   * document (reading, checking, laying out and committing), each round undone after.
   */
  async placePlan(rounds: number) {
    const times: number[] = [];
    for (let i = 0; i < rounds; i++) {
      let arrive: (a: AiAnswer) => void = () => {};
      let committed = 0;
      const conversation = createConversation({
        ask: () => new Promise<AiAnswer>((resolve) => (arrive = resolve)),
        cancel: async () => {},
        provider: () => "gemini",
        doc: () => engine.doc,
        commit: (doc) => {
          engine.commit(doc);
          committed = performance.now();
        },
      });
      const sent = conversation.send("Vẽ giúp tôi");
      await Promise.resolve();
      const t0 = performance.now();
      arrive({ text: PLAN, provider: "gemini", model: "gemini-2.5-flash", latencyMs: 900 });
      await sent;
      if (committed === 0) throw new Error("the plan was not committed");
      times.push(committed - t0);
      engine.undo();
      await nextFrame();
      await nextFrame();
    }
    const sorted = [...times].sort((a, b) => a - b);
    return { median: sorted[Math.floor(sorted.length / 2)]!, p95: sorted[Math.floor(sorted.length * 0.95)]! };
  },

  /** The picture of the first `count` strokes of the open page, marked "picture:<round>" to its end. */
  async picture(round: number, count: number) {
    const strokes = engine.doc.pages[0]!.strokes.slice(0, count);
    performance.mark(`picture:${round}`);
    const png = await selectionImage(strokes);
    performance.mark(`picture:${round}:end`);
    if (!png || png.length < 100) throw new Error("no picture");
    await nextFrame();
  },

  /** The board redrawing the open page's ink from scratch (a zoom change), marked "redraw:<round>" to its end. */
  async redraw(round: number) {
    performance.mark(`redraw:${round}`);
    engine.setZoom(round % 2 === 0 ? 1.01 : 1);
    while (!engine.paintNow(false)) await nextFrame();
    performance.mark(`redraw:${round}:end`);
    await nextFrame();
  },
};
