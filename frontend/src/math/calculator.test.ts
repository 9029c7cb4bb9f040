import { describe, expect, it } from "vitest";
import type { CalculatorItem } from "../doc/types";
import { answer, canGraph, evaluateField, VARIABLE_MESSAGE, withEntry } from "./calculator";

const calculator = (results: string[] = []): CalculatorItem => ({
  id: "mt_1",
  x: 0,
  y: 0,
  degrees: false,
  history: results.map((result, k) => ({ expr: `e${k}`, result })),
});

describe("calculator", () => {
  it.each([
    ["sin(30)", true, { ok: true, entry: { expr: "sin(30)", result: "0,5" } }],
    [" 2^10 ", false, { ok: true, entry: { expr: "2^10", result: "1024" } }],
    ["2x + 1", false, { ok: false, message: VARIABLE_MESSAGE }],
    ["2+", false, { ok: false, message: "Biểu thức bị cụt" }],
    ["   ", false, null],
  ])("evaluates %j (degrees %s)", (input, degrees, expected) => {
    expect(evaluateField(input, degrees)).toEqual(expected);
  });

  it("keeps the last 10 of 11 evaluations", () => {
    let item = calculator();
    for (let k = 1; k <= 11; k++) item = { ...item, history: withEntry(item, { expr: `${k}`, result: `${k}` }) };
    expect(item.history.map((e) => e.expr)).toEqual(["2", "3", "4", "5", "6", "7", "8", "9", "10", "11"]);
  });

  it.each([
    [[], null],
    [["1024"], "1024"],
    [["−0,5"], "−0,5"],
    [["+∞"], null],
    [["Không xác định"], null],
    [["3", "1,5e-7"], "1,5e-7"],
  ])("offers Ans after %j: %j", (results, expected) => {
    expect(answer(calculator(results as string[]))).toBe(expected);
  });

  it("takes an Ans result back as input", () => {
    expect(evaluateField("−0,5*2", false)).toMatchObject({ entry: { result: "−1" } });
  });

  it.each([
    ["x^2", true],
    ["2+3", false],
    ["x+", false],
  ])("draws %s as a graph: %s", (input, expected) => {
    expect(canGraph(input)).toBe(expected);
  });
});
