import { describe, expect, it } from "vitest";
import { compile } from "./compile";
import { parseExpression } from "./expression";
import { niceStep, oneSidedLimit, zerosOf } from "./numerics";

const fn = (text: string) => compile(parseExpression(text));

describe("niceStep", () => {
  it.each([
    [13, 7, 2],
    [9, 6, 2],
    [10, 10, 1],
    [1, 4, 0.2],
    [100, 4, 20],
    [0.013, 7, 0.002],
    [70, 10, 5],
    [80, 10, 10],
  ])("%d over %d intervals steps by %d", (range, k, step) => {
    expect(niceStep(range, k)).toBeCloseTo(step, 12);
  });
});

describe("oneSidedLimit", () => {
  it.each([
    // cos x rounds to 1 at 1.3e-9: the limit must not be read there.
    ["(1 - cos x)/x^2", 0, 1, 0.5],
    ["(1 - cos x)/x^2", 0, -1, 0.5],
    ["sin(x)/x", 0, 1, 1],
    ["(x^2 - 1)/(x - 1)", 1, -1, 2],
    ["(sqrt(x + 4) - 2)/x", 0, 1, 0.25],
    ["x/|x|", 0, -1, -1],
    ["x/|x|", 0, 1, 1],
    ["floor(x)", 2, -1, 1],
    ["e^(1/x)", 0, -1, 0],
    ["e^(1/x)", 0, 1, Infinity],
    ["1/x", 0, -1, -Infinity],
    ["1/x^2", 0, -1, Infinity],
    ["ln x", 0, 1, -Infinity],
    ["tan x", Math.PI / 2, -1, Infinity],
    ["x ln x", 0, 1, 0],
    ["sin(1/x)", 0, 1, NaN],
    ["sqrt x", 0, -1, NaN],
  ])("%s at %d from side %d is %d", (text, x, side, expected) => {
    const limit = oneSidedLimit(fn(text), x, side as -1 | 1, 0.1);
    if (Number.isFinite(expected)) expect(limit).toBeCloseTo(expected, 6);
    else expect(limit).toBe(expected);
  });
});

describe("zerosOf", () => {
  it.each([
    ["x^2", [0]],
    ["sin(x)^2", [-Math.PI, 0, Math.PI]],
    ["(x - 0.3)^2 - 1e-8", [0.3 - 1e-4, 0.3 + 1e-4]],
    ["tan x", [-Math.PI, 0, Math.PI]],
    ["x^2 + 1", []],
  ])("finds the zeros of %s, touching and close ones too, and no pole of tan", (text, zeros) => {
    const found = zerosOf(fn(text), -4, 4);
    expect(found).toHaveLength(zeros.length);
    found.forEach((z, k) => expect(z).toBeCloseTo(zeros[k], 9));
  });
});
