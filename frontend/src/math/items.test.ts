import { describe, expect, it } from "vitest";
import { DEFAULT_VIEW, functionColor, newGraphItem, panView, resultText, tableFor, withNewFunction, zoomView } from "./items";

describe("graph items", () => {
  it("starts a frame with its defaults and cycles the function colours", () => {
    const graph = newGraphItem(120, 120);
    expect(graph).toMatchObject({ x: 120, y: 120, width: 520, height: 360, view: DEFAULT_VIEW });
    expect(graph.functions.map((f) => [f.expr, f.color])).toEqual([["x^2 - 2x - 3", "#2563eb"]]);
    expect(graph.id).toMatch(/^gr_/);
    const more = withNewFunction(withNewFunction(graph));
    expect(more.functions.map((f) => f.color)).toEqual(["#2563eb", "#dc2626", "#16a34a"]);
    expect(more.functions[2]).toMatchObject({ expr: "" });
    expect(functionColor(6)).toBe("#2563eb");
  });

  it("keeps the half-ranges within 1e-6 and 1e6 however often it zooms", () => {
    let view = DEFAULT_VIEW;
    for (let i = 0; i < 60; i++) view = zoomView(view, true);
    expect((view.xMax - view.xMin) / 2).toBeCloseTo(1e-6, 15);
    expect((view.yMax - view.yMin) / 2).toBeCloseTo(1e-6, 15);
    expect((view.xMin + view.xMax) / 2).toBeCloseTo(0, 12);
    for (let i = 0; i < 100; i++) view = zoomView(view, false);
    expect((view.xMax - view.xMin) / 2).toBe(1e6);
  });

  it("pans by the drag converted to graph units", () => {
    expect(panView(DEFAULT_VIEW, 52, -40, 520, 360)).toEqual({ xMin: -7.8, xMax: 5.2, yMin: -5.5, yMax: 3.5 });
  });

  it("places a frame's table under the frame and its function list", () => {
    const graph = withNewFunction(newGraphItem(100, 50));
    expect(tableFor(graph, "x^2")).toMatchObject({ x: 100, y: 50 + 34 + 60 + 34 + 360 + 16, width: 520, expr: "x^2", xMin: -6.5, xMax: 6.5 });
  });

  it("writes the last calculation beside the calculator", () => {
    const text = resultText({ id: "mt_1", x: 680, y: 120, degrees: false, history: [{ expr: "2^10", result: "1024" }] });
    expect(text).toMatchObject({ x: 970, y: 140, width: 320, text: "2^10 = 1024", color: "#0f172a", fontSize: 22 });
    expect(resultText({ id: "mt_1", x: 0, y: 0, degrees: false, history: [] })).toBeNull();
  });
});
