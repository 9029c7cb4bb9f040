import { describe, expect, it } from "vitest";
import { appendItem, createDocument, newBoard } from "../doc/document";
import { addPage } from "../doc/pages";
import type { BoardPage, StrokeItem } from "../doc/types";
import { cardLine, contentsEntries, miniatureStrokes, pageEntries, shorten, thinPoints } from "./outline";

const stroke = (n: number, tool: "pen" | "highlighter" = "pen", width = 2.5): StrokeItem => ({
  id: `s${n}`,
  tool,
  color: "#000",
  width,
  layer: "base",
  bbox: [0, 0, n, n],
  points: Array.from({ length: n }, (_, i) => [i, 2 * i, 0.5]).flat(),
});

const units = { strokes: "nét", items: "mục" };

describe("shorten", () => {
  it.each([
    ["  a \n\t b  ", 56, "a b"],
    ["x".repeat(56), 56, "x".repeat(56)],
    ["x".repeat(57), 56, "x".repeat(55) + "…"],
    ["Bài   " + "y".repeat(50), 42, "Bài " + "y".repeat(37) + "…"],
    ["", 56, ""],
  ])("%j to %i characters", (text, max, out) => {
    expect(shorten(text, max)).toBe(out);
    expect([...shorten(text, max)].length).toBeLessThanOrEqual(max);
  });
});

describe("miniature", () => {
  it.each([
    // samples, points kept
    [1, [[0, 0]]],
    [18, Array.from({ length: 18 }, (_, i) => [i, 2 * i])],
    [40, [0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 33, 36, 39].map((i) => [i, 2 * i])],
    [20, [0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 19].map((i) => [i, 2 * i])],
  ])("thins %i samples to about 18 points and keeps the last", (n, points) => {
    expect(thinPoints(stroke(n).points)).toEqual(points);
  });

  it("draws the first 28 strokes, wide enough to see, highlighter faint", () => {
    const board: BoardPage = { ...newBoard("Trang 1", "white"), strokes: [stroke(3, "highlighter", 1), ...Array.from({ length: 30 }, () => stroke(3, "pen", 4))].map((s, k) => ({ ...s, id: `s${k}` })) };
    const mini = miniatureStrokes(board);
    expect(mini).toHaveLength(28);
    expect(mini[0]).toMatchObject({ width: 6, opacity: 0.38 });
    expect(mini[1]).toMatchObject({ width: 12, opacity: 0.9 });
    // Cached per stroke list: the same page value gives the same miniature.
    expect(miniatureStrokes({ ...board, name: "khác" })).toBe(mini);
  });
});

describe("cardLine", () => {
  it("counts the items besides strokes only when there are some", () => {
    const board = { ...newBoard("Trang 1", "white"), strokes: [stroke(2)] };
    expect(cardLine(board, "Giấy trắng", units)).toBe("Giấy trắng · 1 nét");
    const text = { id: "t", x: 0, y: 0, width: 10, text: "a", color: "#000", fontSize: 16 };
    expect(cardLine({ ...board, texts: [text], calculators: [{ id: "c", x: 0, y: 0, degrees: false, history: [] }] }, "Giấy trắng", units)).toBe(
      "Giấy trắng · 1 nét · 2 mục",
    );
  });
});

describe("contents", () => {
  it("lists each page and its items in page order, titles shortened", () => {
    let doc = createDocument("les_1", "T", "white", 0);
    doc = appendItem(doc, "texts", { id: "t1", x: 10, y: 20, width: 100, text: "Định   lý\nPy-ta-go", color: "#000", fontSize: 16 });
    doc = addPage(doc);
    doc = { ...doc, pages: [doc.pages[0]!, { ...doc.pages[1]!, slideContent: { title: "S".repeat(50), paragraphs: [] } }] };
    doc = appendItem(doc, "graphs", {
      id: "g1", x: 0, y: 0, width: 200, height: 100, view: { xMin: -1, xMax: 1, yMin: -1, yMax: 1 },
      functions: [{ id: "f1", expr: "y = x^2", color: "#000" }, { id: "f2", expr: "sin(x)", color: "#000", hidden: true }, { id: "f3", expr: "2x", color: "#000" }],
    });
    doc = appendItem(doc, "beautifiedItems", { id: "b1", x: 0, y: 0, width: 120, height: 40, text: "x2", latex: "x^2", isFormula: true });
    doc = appendItem(doc, "threeDItems", { id: "d1", x: 0, y: 0, width: 420, height: 320, title: "" });
    expect(contentsEntries(doc).map((e) => [e.page, e.title, e.subtitle])).toEqual([
      [0, "Trang 1", "0 nét"],
      [0, "Định lý Py-ta-go", "Ô chữ"],
      [1, "Trang 2: " + "S".repeat(41) + "…", "0 nét"],
      [1, "x^2", "Công thức"],
      [1, "Đồ thị: y=x^2, y=2x", "Toán 2D"],
      [1, "Mô hình 3D", "Không gian 3D"],
    ]);
  });

  it("in infinite mode lists the board's items alone, and nothing for an empty board", () => {
    const doc = { ...createDocument("les_1", "T", "white", 0), mode: "infinite" };
    expect(contentsEntries(doc)).toEqual([]);
    const withText = { ...doc, infiniteBoard: { ...doc.infiniteBoard, texts: [{ id: "t", x: 0, y: 0, width: 10, text: "  ", color: "#000", fontSize: 16 }] } };
    expect(contentsEntries(withText).map((e) => [e.page, e.title])).toEqual([[-1, ""]]);
  });

  it("rebuilds only the page that changed", () => {
    let doc = addPage(createDocument("les_1", "T", "white", 0));
    const before = doc.pages.map((p, i) => pageEntries(p, i));
    doc = appendItem(doc, "texts", { id: "t", x: 0, y: 0, width: 10, text: "mới", color: "#000", fontSize: 16 });
    expect(pageEntries(doc.pages[0]!, 0)).toBe(before[0]);
    expect(pageEntries(doc.pages[1]!, 1)).not.toBe(before[1]);
  });
});
