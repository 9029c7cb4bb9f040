import { describe, expect, it } from "vitest";
import { createDocument } from "../doc/document";
import type { BoardPage, StrokeItem } from "../doc/types";
import { BoardLayer, SLICE_MS, type LayerBase } from "./layer";
import { offscreenCanvases, Recorder } from "./testCanvas";

/** Drawing a stroke costs 0.1 ms; rasterising, when a pixel is read, 1 ms per stroke drawn since. */
const time = { t: 0 };
class Rasteriser extends Recorder {
  unread = 0;
  arc(x: number) {
    super.arc(x);
    this.unread++;
    time.t += 0.1;
  }
  getImageData() {
    time.t += this.unread;
    this.unread = 0;
  }
}

const contexts = offscreenCanvases(() => new Rasteriser());

// One-sample strokes draw as dots, so the recorder can tell which strokes were drawn.
const dot = (x: number, y = 100): StrokeItem => ({ id: `st_${x}_${y}`, tool: "pen", color: "#000", width: 2, layer: "base", bbox: [x, y, x, y], points: [x, y, 0.5] });
const page = (strokes: StrokeItem[]): BoardPage => ({ ...createDocument("les_1", "T", "white", 0).pages[0], strokes });
const base: LayerBase = { paged: true, paper: "white", width: 1280, height: 820, background: null, locale: "vi", zoom: 1 };
const view = { x: 0, y: 0, scale: 1 };
const screen = new Recorder() as unknown as CanvasRenderingContext2D;

function fresh(board: BoardPage) {
  contexts.length = 0;
  const layer = new BoardLayer(() => time.t);
  expect(layer.draw(screen, board, base, view)).toBe("drawn");
  return { layer, sheet: contexts[contexts.length - 1] };
}

describe("BoardLayer", () => {
  const strokes = [dot(100), dot(500), dot(900)];

  it("adds an appended stroke alone to a finished sheet", () => {
    const board = page(strokes);
    const { layer, sheet } = fresh(board);
    sheet.fills.length = 0;
    const next = { ...board, strokes: [...strokes, dot(300, 300)] };
    expect(layer.appendStroke(next, base, 1)).toBe(true);
    expect(sheet.fills).toEqual(["dot@300"]);
  });

  it("redraws only the rectangle around an erased stroke", () => {
    const board = page(strokes);
    const { layer, sheet } = fresh(board);
    sheet.fills.length = 0;
    const erased = { ...board, strokes: [strokes[0], strokes[2]] };
    expect(layer.draw(screen, erased, base, view)).toBe("drawn");
    expect(contexts).toHaveLength(1);
    expect(sheet.clips).toHaveLength(1);
    const [x0, , x1] = sheet.clips[0];
    expect(x0).toBeLessThan(500);
    expect(x1).toBeGreaterThan(500);
    expect(sheet.fills).toEqual([]);
  });

  it("draws another board afresh into the old sheet's cleared bitmap rather than patching it", () => {
    const { layer, sheet } = fresh(page(strokes));
    sheet.fills.length = 0;
    sheet.clears.length = 0;
    const other = page([dot(120, 700), dot(1100, 60), dot(640, 400)]);
    expect(layer.draw(screen, other, base, view)).toBe("drawn");
    expect(contexts).toHaveLength(1);
    const [[x0, y0, x1, y1]] = sheet.clears;
    expect([x0, y0]).toEqual([0, 0]);
    expect(x1).toBeGreaterThan(base.width);
    expect(y1).toBeGreaterThan(base.height);
    expect(sheet.fills).toEqual(["dot@120", "dot@1100", "dot@640"]);
    expect(sheet.clips).toEqual([]);
  });

  it("draws a new board a slice at a time and a new zoom only once it rests", () => {
    const clock = { t: 0 };
    const many = page(Array.from({ length: 64 }, (_, i) => dot(10 + i * 10)));
    contexts.length = 0;
    const layer = new BoardLayer(() => (clock.t += 4));
    let frames = 1;
    while (layer.draw(screen, many, base, view) === "building") frames++;
    expect(frames).toBeGreaterThan(1);
    expect(contexts[0].fills).toHaveLength(64);

    const zoomed = { ...view, scale: 2 };
    expect(layer.draw(screen, many, base, zoomed)).toBe("waiting");
    expect(contexts).toHaveLength(1);
    clock.t += 1000;
    while (layer.draw(screen, many, base, zoomed) === "building");
    expect(contexts).toHaveLength(2);
    expect(contexts[1].fills).toHaveLength(64);
  });

  it("keeps a slice, rasterising included, within its time once it has seen what rasterising costs", () => {
    const many = page(Array.from({ length: 600 }, (_, i) => dot(10 + i)));
    contexts.length = 0;
    const layer = new BoardLayer(() => time.t);
    const slices: number[] = [];
    for (let result = "building"; result === "building"; ) {
      const start = time.t;
      result = layer.draw(screen, many, base, view);
      slices.push(time.t - start);
    }
    expect(contexts[0].fills).toHaveLength(600);
    expect(slices.length).toBeGreaterThan(2);
    // The first slice learns the cost; later ones may pass their time by one stroke at most.
    for (const spent of slices.slice(1)) expect(spent).toBeLessThanOrEqual(SLICE_MS + 1.1);
  });
});
