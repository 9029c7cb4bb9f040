import { describe, expect, it } from "vitest";
import { createDocument, currentBoard } from "../doc/document";
import type { BoardPage, LessonDocument } from "../doc/types";
import { layOut } from "./layout";
import { parsePlan, type PlanAction } from "./plan";

function lesson(width = 1280, fill: Partial<BoardPage> = {}): LessonDocument {
  const doc = createDocument("les_a", "Bài", "white", 0);
  return { ...doc, pages: [{ ...doc.pages[0]!, width, ...fill }] };
}
const actions = (...list: unknown[]): PlanAction[] => {
  const plan = parsePlan(JSON.stringify({ reply: "", actions: list }));
  expect(plan.rejected).toEqual([]);
  return plan.actions;
};
const graph = (expr = "x^2") => ({ tool: "add_graph", functions: [expr] });
const places = (doc: LessonDocument, page: number) => doc.pages[page]!.graphs.map((g) => [g.x, g.y]);

describe("laying a plan out", () => {
  it("puts a third tall graph in the right column, then moves on to a new page with its card", () => {
    const { doc, cards } = layOut(lesson(), actions(graph(), graph(), graph(), graph()));
    expect(places(doc, 0)).toEqual([
      [60, 84],
      [640, 84],
    ]);
    // The left column is full; the right one has no room left under its graph either.
    expect(doc.pages).toHaveLength(2);
    expect(places(doc, 1)).toEqual([
      [60, 60],
      [640, 84],
    ]);
    expect(doc.activePageIndex).toBe(1);
    expect(cards.map((c) => c.title)).toEqual(["Vẽ đồ thị", "Vẽ đồ thị", "Tự động sang trang", "Vẽ đồ thị", "Vẽ đồ thị"]);
    expect(cards[2]!.detail).toBe("Chuyển sang trang 2/2 để tránh tràn lề");
    expect(doc.pages[1]!.name).toBe("Trang 2");
  });

  it("goes to a new page when the page has no room for a right column", () => {
    const { doc } = layOut(lesson(1000), actions(graph(), graph()));
    expect(places(doc, 0)).toEqual([[60, 84]]);
    expect(places(doc, 1)).toEqual([[60, 60]]);
  });

  it("never breaks pages on the infinite board", () => {
    const base = lesson();
    const { doc } = layOut({ ...base, mode: "infinite" }, actions(graph(), graph(), graph()));
    expect(doc.pages).toHaveLength(1);
    expect(currentBoard(doc).graphs.map((g) => [g.x, g.y])).toEqual([
      [60, 84],
      [60, 532],
      [60, 980],
    ]);
  });

  it("starts below what is already on the page, in the right column when anything is there", () => {
    const text = { id: "t", x: 700, y: 100, width: 200, text: "ghi chú", color: "#000", fontSize: 20 };
    const { doc } = layOut(lesson(1280, { texts: [text] }), actions({ tool: "add_calculator" }));
    expect(currentBoard(doc).calculators.map((c) => [c.x, c.y])).toEqual([[640, 100 + 30 + 24]]);
  });

  it("adds a function to the board's last frame, in the next colour", () => {
    const first = layOut(lesson(), actions(graph("x"))).doc;
    const { doc, cards } = layOut(first, actions({ tool: "add_function", expr: "2x" }));
    const frames = currentBoard(doc).graphs;
    expect(frames).toHaveLength(1);
    expect(frames[0]!.functions.map((f) => [f.expr, f.color])).toEqual([
      ["x", "#2563eb"],
      ["2x", "#dc2626"],
    ]);
    expect(cards).toEqual([{ title: "Sửa đồ thị", detail: "Thêm y = 2x vào khung đồ thị có sẵn" }]);
  });

  it("places a construction at 40 units a unit, y upwards, and scales a wide one into the column", () => {
    const triangle = { tool: "add_geometry", points: [{ label: "A", x: 0, y: 0 }, { label: "B", x: 4, y: 0 }, { label: "C", x: 0, y: 3 }], midpoints: [{ a: "A", b: "B", label: "M" }], segments: [["C", "M"]] };
    const { doc, cards } = layOut(lesson(), actions(triangle, { tool: "add_calculator" }));
    const geometry = currentBoard(doc).geometry;
    const at = (label: string) => geometry.find((o) => o.label === label) as { id: string; x: number; y: number };
    expect([at("A"), at("B"), at("C")].map((p) => [p.x, p.y])).toEqual([
      [100, 224],
      [260, 224],
      [100, 104],
    ]);
    expect(geometry.find((o) => o.kind === "midpoint")).toMatchObject({ a: at("A").id, b: at("B").id });
    expect(geometry.find((o) => o.kind === "segment")).toMatchObject({ a: at("C").id });
    expect(geometry.map((o) => o.id.slice(0, 2))).toEqual(["gp", "gp", "gp", "gp", "gs"]);
    // The block is 3 × 40 + 64 high.
    expect(currentBoard(doc).calculators[0]!.y).toBe(84 + 184 + 24);
    expect(cards[0]).toEqual({ title: "Dựng hình phẳng", detail: "4 điểm, 1 đoạn, 0 đa giác, 0 đường tròn" });

    const wide = { tool: "add_geometry", points: [{ label: "A", x: -20, y: 0 }, { label: "B", x: 20, y: 0 }] };
    const xs = currentBoard(layOut(lesson(), actions(wide)).doc).geometry.map((o) => o.x as number);
    expect(xs[1]! - xs[0]!).toBeCloseTo(440);
    expect(xs[1]!).toBeLessThanOrEqual(60 + 520);
  });

  it("puts what follows an added page on that page, and cards say where", () => {
    const { doc, cards } = layOut(lesson(), actions({ tool: "add_page", name: "Luyện tập" }, { tool: "add_text", text: "Bài 1" }, { tool: "add_solid", preset: "cube" }));
    expect(doc.pages.map((p) => p.name)).toEqual(["Trang 1", "Luyện tập"]);
    expect(doc.pages[1]!.texts.map((t) => [t.x, t.y, t.width, t.color, t.fontSize])).toEqual([[60, 60, 560, "#1f2937", 16]]);
    expect(doc.pages[1]!.threeDItems[0]).toMatchObject({ kind: "geometry", geometryPreset: "cube", title: "Hình lập phương", y: 60 + 24 + 24 });
    expect(cards).toEqual([
      { title: "Thêm trang", detail: "Đang ở trang 2/2" },
      { title: "Thêm chữ", detail: "Bài 1" },
      { title: "Dựng khối", detail: "Hình lập phương" },
    ]);
  });
});
