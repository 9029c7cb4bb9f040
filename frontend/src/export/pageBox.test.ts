import { describe, expect, it } from "vitest";
import { createDocument } from "../doc/document";
import type { LessonDocument, StrokeItem } from "../doc/types";
import { exportPages, pdfPageSize, pngScale } from "./pageBox";

const stroke = (x: number, y: number): StrokeItem => ({ id: `s${x}`, tool: "pen", color: "#000", width: 2.5, layer: "base", bbox: [x, y, x + 10, y + 10], points: [x, y, 0.5, x + 10, y + 10, 0.5] });

describe("page sizes", () => {
  it.each([
    ["A4 in points", 595, 842, 1, 595, 842],
    ["a 10,000-pt square", 10_000, 10_000, 1, 10_000, 10_000],
    ["a 20,000-pt square", 20_000, 20_000, 0.72, 14_400, 14_400],
    ["a 1 × 100,000 strip", 1, 100_000, 0.144, 3, 14_400],
  ])("%s keeps every PDF side within what readers take", (_, w, h, scale, pw, ph) => {
    const size = pdfPageSize(w, h);
    expect(size.scale).toBeCloseTo(scale, 6);
    expect(size.width).toBeCloseTo(pw, 6);
    expect(size.height).toBeCloseTo(ph, 6);
  });

  it.each([
    ["a board page", 1280, 820, 2],
    ["a 10,000-pt square, limited to 16 MP", 10_000, 10_000, 0.4],
    ["a 1 × 100,000 strip, limited by the canvas side", 1, 100_000, 0.16384],
  ])("PNG of %s", (_, w, h, scale) => {
    expect(pngScale(w, h)).toBeCloseTo(scale, 6);
    expect(w * h * pngScale(w, h) ** 2).toBeLessThanOrEqual(16_000_000 + 1);
  });
});

describe("exported pages", () => {
  const infinite = (strokes: StrokeItem[]): LessonDocument => {
    const doc = createDocument("les_1", "Bảng", "white", 0);
    return { ...doc, mode: "infinite", infiniteBoard: { ...doc.infiniteBoard, strokes } };
  };

  it("is one page per board in paged mode", () => {
    const doc = createDocument("les_1", "Sổ", "white", 0);
    const pages = exportPages({ ...doc, pages: [doc.pages[0], { ...doc.pages[0], id: "p2", width: 900 }] });
    expect(pages.map((p) => [p.paged, p.left, p.width])).toEqual([[true, 0, 1280], [true, 0, 900]]);
  });

  it("covers everything drawn on the infinite board with a 40-unit margin, far outside its first screen too", () => {
    const [page] = exportPages(infinite([stroke(-500, 100), stroke(3000, 2000)]));
    // The pen's reach (12 units for this width) lies inside the margin's start.
    expect([page.left, page.top, page.width, page.height]).toEqual([-552, 48, 3614, 2014]);
  });

  it("is the first screen's size for an empty infinite board", () => {
    const [page] = exportPages(infinite([]));
    expect([page.left, page.top, page.width, page.height]).toEqual([0, 0, 1280, 820]);
  });
});
