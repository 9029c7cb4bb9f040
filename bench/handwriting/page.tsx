// Benchmark page: the board screen over the real lesson and recognition commands, with the
// handwriting actions registered as the product does, on a lesson holding the three-line sample
// of synthetic handwriting.
import "../../frontend/src/shell/shell.css";
import "../../frontend/src/app/app.css";
import { createDocument, currentBoard } from "../../frontend/src/doc/document";
import { escapedDocument } from "../../frontend/src/doc/serialise";
import type { StrokeItem } from "../../frontend/src/doc/types";
import { registerHandwriting } from "../../frontend/src/handwriting/register";
import { commandKey } from "../../frontend/src/shell/actionSlots";
import sample from "../../tests/fixtures/handwriting/accuracy/andika-sample-3-lines.strokes.json";
import { commands, mountScreen, services, session } from "../board/screen";

mountScreen();
registerHandwriting(services);
const engine = session.engine;
const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

declare global {
  interface Window {
    bench: Record<string, (...args: never[]) => unknown>;
  }
}

window.bench = {
  /** Saves and opens a lesson holding the sample's strokes; returns the box they cover on screen. */
  async open() {
    const id = await commands.newId();
    const doc = createDocument(id, "Bench", "white", Date.now());
    const page = { ...doc.pages[0]!, strokes: sample as StrokeItem[] };
    await commands.save(id, escapedDocument({ ...doc, pages: [page] }, Date.now()), null);
    await session.open(id);
    while (!engine.paintNow(false)) await nextFrame();
    engine.setTool("lasso");
    const canvas = document.querySelector("canvas.board-canvas")!.getBoundingClientRect();
    return { left: canvas.left, top: canvas.top, width: canvas.width, height: canvas.height };
  },

  selected: () => engine.selectedStrokes().length,

  /**
   * Runs "beautify" on the selection, marked "beautify:<round>"; resolves with the milliseconds
   * from the mark to the frame after the recognised item appears, then restores the ink.
   */
  async beautify(round: number) {
    performance.mark(`beautify:${round}`);
    const t0 = performance.now();
    await services.actions.run(commandKey("beautify"));
    while (currentBoard(engine.doc).beautifiedItems.length === 0 || !document.querySelector(".hw-item")) await nextFrame();
    await nextFrame();
    const painted = performance.now() - t0;
    await services.actions.run(commandKey("restore-ink"));
    await nextFrame();
    return painted;
  },
};
