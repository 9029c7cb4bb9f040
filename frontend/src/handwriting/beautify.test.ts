import { describe, expect, it } from "vitest";
import { createDocument, currentBoard, newBoard } from "../doc/document";
import { penStroke } from "../doc/testing";
import type { BoardPage, StrokeItem } from "../doc/types";
import { AppError } from "../shell/appError";
import {
  beautify,
  NO_PICTURE_TEXT,
  NO_STROKES_TEXT,
  NOTHING_READ_TEXT,
  recognisedItem,
  replaceByItem,
  restoreInk,
  stillShown,
  strokesToBeautify,
  type BeautifyPorts,
  type Recognition,
} from "./beautify";

const stroke = (id: string, box: [number, number, number, number], color = "#1d4ed8"): StrokeItem => ({
  ...penStroke(id),
  color,
  bbox: box,
});

function ports(reading: Partial<Recognition>, overrides: Partial<BeautifyPorts> = {}) {
  const calls: boolean[] = [];
  const p: BeautifyPorts = {
    render: async () => new Uint8Array([1]),
    recognize: async (_png, formula) => {
      calls.push(formula);
      return { text: "", candidates: [], engine: "tesseract", ...reading };
    },
    stillThere: () => true,
    ...overrides,
  };
  return { ports: p, calls };
}

async function failure(promise: Promise<unknown>): Promise<[string, string]> {
  const e = await promise.then(() => null, (err: unknown) => err);
  expect(e).toBeInstanceOf(AppError);
  return [(e as AppError).code, (e as AppError).message];
}

describe("beautify", () => {
  const strokes = [stroke("s1", [100, 200, 140, 230]), stroke("s2", [150, 205, 160, 220])];

  it("builds the item from the strokes' box and the reading", async () => {
    const { ports: p, calls } = ports({ text: "  Hà Nội \n", candidates: ["Hà Nội", "Ha Noi", "a", "b", "c", "d"] });
    const item = await beautify(strokes, { forceFormula: false }, p);
    expect(calls).toEqual([false]);
    expect(item).toMatchObject({
      x: 100,
      y: 200,
      width: 120,
      height: 36,
      text: "Hà Nội",
      latex: null,
      isFormula: false,
      fontStyle: "patrick",
      fontSize: 21,
      color: "#1d4ed8",
      candidates: ["Hà Nội", "Ha Noi", "a", "b", "c"],
      engineUsed: "manual",
      originalStrokes: strokes,
    });
    expect(item?.id).toMatch(/^bt/);
  });

  it.each([
    ["x^2 + 1 = 0", false, true, "x^{2} + 1 = 0"],
    ["Bài toán", false, false, null],
    ["x 2", true, true, "x 2"],
  ])("%j (forced %s) is a formula: %s", async (text, force, isFormula, latex) => {
    const { ports: p, calls } = ports({ text });
    const item = await beautify(strokes, { forceFormula: force }, p);
    expect(calls).toEqual([force]);
    expect(item).toMatchObject({ isFormula, latex });
  });

  it.each([
    ["apple-vision", "apple_vision"],
    ["WinRT OCR", "winrt_ocr"],
    ["Windows.Media.Ocr", "winrt_ocr"],
    ["tesseract", "manual"],
  ])("engine %j is recorded as %j", async (engine, used) => {
    const item = await beautify(strokes, { forceFormula: false }, ports({ text: "a", engine }).ports);
    expect(item?.engineUsed).toBe(used);
  });

  it("sizes: at least 12 units a side, 120 × 36 at least, the font within 16…56", () => {
    const reading = { text: "a", candidates: [], engine: "tesseract" };
    const options = { forceFormula: false, color: "#0f172a" };
    const dot = recognisedItem([stroke("d", [5, 5, 5, 5])], reading, options);
    expect([dot.width, dot.height, dot.fontSize]).toEqual([120, 36, 16]);
    const big = recognisedItem([stroke("b", [0, 0, 500, 200])], reading, options);
    expect([big.width, big.height, big.fontSize]).toEqual([500, 200, 56]);
  });

  it("fails without strokes, without a picture and on an empty reading", async () => {
    expect(await failure(beautify([], { forceFormula: false }, ports({ text: "a" }).ports))).toEqual(["E_INPUT", NO_STROKES_TEXT]);
    const noPicture = ports({ text: "a" }, { render: async () => null }).ports;
    expect(await failure(beautify(strokes, { forceFormula: false }, noPicture))).toEqual(["E_UNSUPPORTED", NO_PICTURE_TEXT]);
    const throwing = ports({ text: "a" }, { render: () => Promise.reject(new Error("canvas")) }).ports;
    expect(await failure(beautify(strokes, { forceFormula: false }, throwing))).toEqual(["E_UNSUPPORTED", NO_PICTURE_TEXT]);
    expect(await failure(beautify(strokes, { forceFormula: false }, ports({ text: " \n " }).ports))).toEqual([
      "E_INPUT",
      NOTHING_READ_TEXT,
    ]);
  });

  it("gives nothing when the strokes changed while the core was reading", async () => {
    const asked: string[][] = [];
    const p = ports({ text: "a" }, { stillThere: (ids) => (asked.push([...ids]), false) }).ports;
    expect(await beautify(strokes, { forceFormula: false }, p)).toBeNull();
    expect(asked).toEqual([["s1", "s2"]]);
  });

  it("passes core failures on", async () => {
    const busy = new AppError("E_BUSY", "bận");
    const p = ports({}, { recognize: () => Promise.reject(busy) }).ports;
    await expect(beautify(strokes, { forceFormula: false }, p)).rejects.toBe(busy);
  });
});

describe("the board around beautify", () => {
  const board = (strokes: StrokeItem[]): BoardPage => ({ ...newBoard("Trang 1", "plain"), strokes });
  const reading = { text: "a", candidates: [], engine: "tesseract" };
  const options = { forceFormula: false, color: "#0f172a" };

  it("takes the selection, else the last six strokes", () => {
    const all = Array.from({ length: 9 }, (_, i) => penStroke(`s${i}`, i));
    expect(strokesToBeautify(board(all), []).map((s) => s.id)).toEqual(["s3", "s4", "s5", "s6", "s7", "s8"]);
    expect(strokesToBeautify(board(all), [all[0]]).map((s) => s.id)).toEqual(["s0"]);
  });

  it("knows when a stroke was erased or another lesson is shown", () => {
    const doc = createDocument("les_a", "A", "plain", 0);
    const shown = { ...doc, pages: [board([penStroke("s1"), penStroke("s2")])] };
    expect(currentBoard(shown).strokes).toHaveLength(2);
    expect(stillShown(shown, "les_a", ["s1", "s2"])).toBe(true);
    expect(stillShown(shown, "les_a", ["s1", "gone"])).toBe(false);
    expect(stillShown({ ...shown, id: "les_b" }, "les_a", ["s1"])).toBe(false);
  });

  it("restores the last two items in reverse order and never removes a typed formula", () => {
    const [a, b, c] = [penStroke("a"), penStroke("b"), penStroke("c")];
    let page = board([a, b, c]);
    const first = recognisedItem([a], reading, options);
    page = replaceByItem(page, first);
    const second = recognisedItem([b, c], reading, options);
    page = replaceByItem(page, second);
    const typed = { ...recognisedItem([], reading, options), id: "bf1", originalStrokes: undefined };
    page = { ...page, beautifiedItems: [...page.beautifiedItems, typed] };
    expect(page.strokes.map((s) => s.id)).toEqual([]);

    page = restoreInk(page)!;
    expect(page.strokes.map((s) => s.id)).toEqual(["b", "c"]);
    expect(page.beautifiedItems.map((i) => i.id)).toEqual([first.id, "bf1"]);
    page = restoreInk(page)!;
    expect(page.strokes.map((s) => s.id)).toEqual(["b", "c", "a"]);
    expect(page.beautifiedItems.map((i) => i.id)).toEqual(["bf1"]);
    expect(restoreInk(page)).toBeNull();
    expect(restoreInk(page, "bf1")).toBeNull();
  });
});
