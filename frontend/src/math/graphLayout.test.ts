import { describe, expect, it } from "vitest";
import type { GraphFunction, GraphView } from "../doc/types";
import { DEFAULT_VIEW, panView } from "./items";
import { graphLayout, panAnalyses } from "./graphLayout";
import type { Layout } from "./layout";

const fn = (expr: string, extra: Partial<GraphFunction> = {}): GraphFunction => ({ id: "fn_1", expr, color: "#2563eb", ...extra });
const layoutOf = (exprs: string[], view: GraphView = DEFAULT_VIEW, width = 520, height = 360): Layout =>
  graphLayout({ width, height, view, functions: exprs.map((e) => fn(e)) });

/** Board x of a screen x for the default frame. */
const boardX = (X: number, view = DEFAULT_VIEW, width = 520) => view.xMin + (X / width) * (view.xMax - view.xMin);

/** Whether a piece of the curve runs across x (its first and last points lie on both sides). */
const spans = (points: number[], x: number, view = DEFAULT_VIEW) =>
  boardX(points[0], view) < x - 1e-9 && boardX(points[points.length - 2], view) > x + 1e-9;

describe("graph layout", () => {
  it("draws 1/x as two pieces with no root mark", () => {
    const layout = layoutOf(["1/x"]);
    expect(layout.curves).toHaveLength(2);
    expect(layout.curves.some((c) => spans(c.points, 0))).toBe(false);
    expect(layout.dots.filter((d) => d.label.endsWith("; 0)"))).toEqual([]);
  });

  it.each([
    ["tan x", [-Math.PI / 2, Math.PI / 2]],
    ["1/x^2", [0]],
    // An even pole between two samples: both sides equally high, so only the known break cuts it.
    ["1/(x - 0.0125)^2", [0.0125]],
    ["1/sin(x)^2", [-Math.PI, 0, Math.PI]],
    ["floor(x)", [-6, -1, 0, 1, 2, 6]],
    ["x/|x|", [0]],
  ])("never joins %s across its poles and jumps", (expr, breaks) => {
    const layout = layoutOf([expr]);
    for (const x of breaks) expect(layout.curves.some((c) => spans(c.points, x))).toBe(false);
  });

  it.each(["atan(1000x)", "x^15", "sin x + x", "x^3 - 3x"])("keeps the steep or continuous %s in one piece", (expr) => {
    expect(layoutOf([expr]).curves).toHaveLength(1);
  });

  it("marks roots, the value at 0 and the extrema of x^2 - 2x - 3", () => {
    const labels = layoutOf(["x^2 - 2x - 3"]).dots.map((d) => d.label);
    expect(labels).toEqual(["(−1; 0)", "(3; 0)", "(0; −3)", "CT (1; −4)"]);
  });

  it("skips marks within 2 pixels of one already placed", () => {
    // The root and the value at 0 of x^3 are the same point, and so is its "extremum" check.
    const labels = layoutOf(["x^3"]).dots.map((d) => d.label);
    expect(labels).toEqual(["(0; 0)"]);
  });

  it("lays out the axes, the origin label and at most 200 grid lines per axis", () => {
    const layout = layoutOf([]);
    expect(layout.texts.filter((t) => t.tone === "label").map((t) => t.text)).toEqual(["x", "y", "O"]);
    expect(layout.texts.find((t) => t.text === "2" && t.tone === "tick")).toBeTruthy();
    const wide = layoutOf([], { xMin: -1e6, xMax: 1e6, yMin: 0.5, yMax: 1 }, 520, 360);
    expect(wide.texts.some((t) => t.text === "O")).toBe(false);
    expect(wide.lines.filter((l) => l.tone === "grid").length).toBeLessThanOrEqual(400);
  });

  it("shows during a drag the marks and pieces the frame shows at rest, however far the drag goes", () => {
    const functions = ["tan x", "(x^6 - 5x^4 + 4x^2 + x)/(x^2 - 1)", "sin x + x", "1/x", "sqrt(x)", "floor(x)"].map((e, k) => fn(e, { id: `fn_${k}` }));
    const analyses = panAnalyses();
    // Within the span first analysed, then two and five view widths away, then back.
    for (const dx of [0, 37, -120, 400, 1040, 2600, 5])
      for (const dy of [0, 90]) {
        const view = panView(DEFAULT_VIEW, dx, dy, 520, 360);
        const dragged = graphLayout({ width: 520, height: 360, view, functions }, analyses);
        const still = graphLayout({ width: 520, height: 360, view, functions });
        expect(dragged.dots.map((d) => d.label), `${dx}, ${dy}`).toEqual(still.dots.map((d) => d.label));
        expect(dragged.curves.map((c) => c.points.length), `${dx}, ${dy}`).toEqual(still.curves.map((c) => c.points.length));
      }
  });

  it("reports a parse error for its function and draws nothing for it", () => {
    const layout = graphLayout({ width: 520, height: 360, view: DEFAULT_VIEW, functions: [fn("2+", { id: "fn_bad" }), fn("x", { id: "fn_ok" })] });
    expect(layout.errors).toEqual([{ fnId: "fn_bad", message: "Biểu thức bị cụt" }]);
    expect(layout.curves).toHaveLength(1);
  });

  it("ignores hidden and blank functions and a leading y =", () => {
    const layout = graphLayout({ width: 520, height: 360, view: DEFAULT_VIEW, functions: [fn("x", { hidden: true }), fn("  "), fn("y = 2x")] });
    expect(layout.curves).toHaveLength(1);
    expect(layout.errors).toEqual([]);
  });
});
