import { describe, expect, it } from "vitest";
import type { CalculatorItem } from "../doc/types";
import { newGraphItem, newVarTable } from "./items";
import { paintCalculator, paintGraph, paintVarTable } from "./paint";

/** A 2D context that records the calls made on it, with the style in force. */
function recorder() {
  const calls: { name: string; args: unknown[]; strokeStyle: string }[] = [];
  const state: Record<string, unknown> = { strokeStyle: "", fillStyle: "", font: "", lineWidth: 1 };
  const g = new Proxy(state, {
    get: (target, name: string) =>
      name in target ? target[name] : (...args: unknown[]) => calls.push({ name, args, strokeStyle: String(target.strokeStyle) }),
    set: (target, name: string, value) => ((target[name] = value), true),
  });
  return { g: g as unknown as CanvasRenderingContext2D, calls };
}

describe("painters", () => {
  it("paints a graph at its place on a white clipped rectangle, its curve in the function's colour", () => {
    const { g, calls } = recorder();
    paintGraph(g, newGraphItem(120, 80, "1/x"));
    expect(calls.find((c) => c.name === "translate")?.args).toEqual([120, 80]);
    expect(calls.find((c) => c.name === "rect")?.args).toEqual([0, 0, 520, 360]);
    const curveStrokes = calls.filter((c) => c.name === "stroke" && c.strokeStyle === "#2563eb");
    expect(curveStrokes).toHaveLength(2);
  });

  it("paints a table's texts, infinities included", () => {
    const { g, calls } = recorder();
    paintVarTable(g, newVarTable(0, 0, "1/x", -1, 1));
    const texts = calls.filter((c) => c.name === "fillText").map((c) => c.args[0]);
    expect(texts).toEqual(expect.arrayContaining(["−∞", "+∞", "x", "y'", "y"]));
  });

  it("lists the last six calculations of a calculator, 20 units apart", () => {
    const { g, calls } = recorder();
    const item: CalculatorItem = { id: "mt_1", x: 10, y: 20, degrees: false, history: Array.from({ length: 8 }, (_, k) => ({ expr: `${k}+1`, result: `${k + 1}` })) };
    paintCalculator(g, item);
    const texts = calls.filter((c) => c.name === "fillText").map((c) => [c.args[0], c.args[2]]);
    expect(texts[0]).toEqual(["Máy tính", 42]);
    expect(texts.slice(1)).toEqual([2, 3, 4, 5, 6, 7].map((k, i) => [`${k}+1 = ${k + 1}`, 64 + i * 20]));
  });
});
