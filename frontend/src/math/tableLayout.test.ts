import { describe, expect, it } from "vitest";
import { analyse } from "./analysis";
import type { Layout } from "./layout";
import { prepare } from "./prepared";
import { TABLE_NOTE, varTable, varTableLayout } from "./tableLayout";

const tableOf = (expr: string, a: number, b: number) => {
  const p = prepare(expr);
  if (!p.ok) throw p.error;
  return varTable(p.value.f, analyse(p.value, a, b));
};
const textsAt = (layout: Layout, y: number) => layout.texts.filter((t) => t.y === y).map((t) => t.text);

describe("variation table", () => {
  it("lays out x^2 - 4x on [-2; 5] with the minimum at the bottom and 0 in the y' row", () => {
    const layout = varTableLayout("x^2 - 4x", -2, 5, 520);
    expect(textsAt(layout, 21)).toEqual(["x", "−2", "2", "5"]);
    expect(textsAt(layout, 53)).toEqual(["y'", "0", "−", "+"]);
    expect(textsAt(layout, 84)).toEqual(["12", "5"]);
    expect(textsAt(layout, 150)).toEqual(["−4"]);
    expect(layout.lines.filter((l) => l.tone === "arrow")).toHaveLength(2);
    expect(layout.texts.at(-1)?.text).toBe(TABLE_NOTE);
  });

  it("puts a double bar at the pole of 1/x with −∞ on its left and +∞ on its right", () => {
    const layout = varTableLayout("1/x", -6.5, 6.5, 520);
    const bars = layout.lines.filter((l) => l.tone === "rule" && l.x1 === l.x2 && l.y1 === 32);
    expect(bars.map((l) => l.x1)).toEqual([286, 290]);
    const left = layout.texts.find((t) => t.text === "−∞");
    const right = layout.texts.find((t) => t.text === "+∞");
    expect(left).toMatchObject({ x: 282, y: 150, anchor: "end" });
    expect(right).toMatchObject({ x: 294, y: 84, anchor: "start" });
  });

  it.each([
    // A domain edge where f is defined is an end with its value; no double bar.
    ["sqrt x", -6.5, 6.5, [["end", 0], ["end", 6.5]], ["+"]],
    // Undefined at 0 with a limit from the right only.
    ["x ln x", -1, 3, [["break", 0], ["critical", 1 / Math.E], ["end", 3]], ["−", "+"]],
    // A jump of a defined function keeps both limits under one bar; constant stretches are "0".
    ["floor(x)", 1.5, 3.5, [["end", 1.5], ["jump", 2], ["jump", 3], ["end", 3.5]], ["0", "0", "0"]],
    ["(x^2 - 1)/(x - 1)", -2, 2, [["end", -2], ["break", 1], ["end", 2]], ["+", "+"]],
    ["tan x", -1.5, 1.5, [["end", -1.5], ["end", 1.5]], ["+"]],
  ])("%s on [%d; %d] has the points %j and signs %j", (expr, a, b, points, signs) => {
    const table = tableOf(expr, a, b);
    expect(table.points.map((p) => p.type)).toEqual((points as [string, number][]).map((p) => p[0]));
    table.points.forEach((p, k) => expect(p.x).toBeCloseTo((points as [string, number][])[k][1], 7));
    expect(table.signs).toEqual(signs);
  });

  it("replaces the table by the parse error", () => {
    const layout = varTableLayout("2*)", -1, 1, 520);
    expect(layout.errors).toEqual([{ fnId: "", message: `Không mong đợi ")"` }]);
    expect(layout.lines).toEqual([]);
  });
});
