import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { createDocument } from "../doc/document";
import type { BoardPage, StrokeItem } from "../doc/types";
import { BoardLayer, type LayerBase } from "./layer";

/** A 2D context that records which strokes it fills (by the dot radius it is given) and clips. */
class Recorder {
  fills: string[] = [];
  clips: number[][] = [];
  pending: number[] | null = null;
  fillStyle = "";
  strokeStyle = "";
  lineWidth = 1;
  font = "";
  shadowColor = "";
  shadowBlur = 0;
  shadowOffsetY = 0;
  save() {}
  restore() {}
  setTransform() {}
  clearRect() {}
  fillRect() {}
  strokeRect() {}
  moveTo() {}
  lineTo() {}
  stroke() {}
  drawImage() {}
  getImageData() {}
  beginPath() {
    this.pending = null;
  }
  rect(x: number, y: number, w: number, h: number) {
    this.pending = [x, y, x + w, y + h];
  }
  clip() {
    if (this.pending) this.clips.push(this.pending);
  }
  arc(x: number) {
    this.fills.push(`dot@${x}`);
  }
  fill() {}
}

const contexts: Recorder[] = [];
const saved = (globalThis as Record<string, unknown>).OffscreenCanvas;
beforeAll(() => {
  (globalThis as Record<string, unknown>).OffscreenCanvas = class {
    constructor(
      public width: number,
      public height: number,
    ) {}
    getContext() {
      const g = new Recorder();
      contexts.push(g);
      return g;
    }
  };
});
afterAll(() => {
  (globalThis as Record<string, unknown>).OffscreenCanvas = saved;
});

// One-sample strokes draw as dots, so the recorder can tell which strokes were drawn.
const dot = (x: number, y = 100): StrokeItem => ({ id: `st_${x}_${y}`, tool: "pen", color: "#000", width: 2, layer: "base", bbox: [x, y, x, y], points: [x, y, 0.5] });
const page = (strokes: StrokeItem[]): BoardPage => ({ ...createDocument("les_1", "T", "white", 0).pages[0], strokes });
const base: LayerBase = { paged: true, paper: "white", width: 1280, height: 820, background: null, locale: "vi", zoom: 1 };
const view = { x: 0, y: 0, scale: 1 };
const screen = new Recorder() as unknown as CanvasRenderingContext2D;

function fresh(board: BoardPage, clock = { t: 0 }) {
  contexts.length = 0;
  const layer = new BoardLayer(() => clock.t);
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

  it("starts a new sheet for another board rather than patching the old one", () => {
    const { layer } = fresh(page(strokes));
    const other = page([dot(120, 700), dot(1100, 60), dot(640, 400)]);
    expect(layer.draw(screen, other, base, view)).toBe("drawn");
    expect(contexts).toHaveLength(2);
    expect(contexts[1].fills).toEqual(["dot@120", "dot@1100", "dot@640"]);
    expect(contexts[0].clips).toEqual([]);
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
    expect(layer.draw(screen, many, base, zoomed)).toBe("building");
    expect(contexts).toHaveLength(1);
    clock.t += 1000;
    while (layer.draw(screen, many, base, zoomed) === "building");
    expect(contexts).toHaveLength(2);
    expect(contexts[1].fills).toHaveLength(64);
  });
});
