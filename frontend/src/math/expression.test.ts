import { describe, expect, it } from "vitest";
import { compile } from "./compile";
import { functionBody, parseExpression, ParseError } from "./expression";
import { formatNumber, formatRounded } from "./format";

const value = (text: string, x = 0, degrees = false) => compile(parseExpression(text), { degrees })(x);
const shown = (text: string, x = 0, degrees = false) => formatNumber(value(text, x, degrees));

describe("parsing and evaluation", () => {
  it.each([
    ["2x^2", 3, 18],
    ["-x^2", 3, -9],
    ["2^3^2", 0, 512],
    ["2^-1", 0, 0.5],
    ["(-8)^(1/3)", 0, -2],
    ["1,5*2", 0, 3],
    ["2e3", 0, 2000],
    ["2e", 0, 2 * Math.E],
    ["2ex", 2, 4 * Math.E],
    ["2E-3", 0, 0.002],
    ["xsinx", 2, 2 * Math.sin(2)],
    ["3(x+1)", 1, 6],
    ["2|x - 3|", 1, 4],
    ["|x| + |x - 1|", 0.5, 1],
    ["log(2,8)", 0, Math.log10(2.8)],
    ["log(2; 8)", 0, 3],
    ["log(2, 8)", 0, 3],
    ["log 1000", 0, 3],
    ["ln e", 0, 1],
    ["cbrt(-27)", 0, -3],
    ["cot(pi/4)", 0, 1],
    ["round(-2.5) + round(2.5)", 0, 0],
    ["3!", 0, 6],
    ["π·x", 2, 2 * Math.PI],
    ["x² + x³", 2, 12],
    ["√4 × 3 ÷ 2 − 1", 0, 2],
  ])("%s at x = %d is %d", (text, x, expected) => {
    expect(value(text, x)).toBeCloseTo(expected, 12);
  });

  // A function without parentheses takes the product that follows it, up to the next operator or function name.
  it.each([
    ["sin 2x", "sin(2x)"],
    ["sin x cos x", "sin(x)*cos(x)"],
    ["sin x^2", "sin(x^2)"],
    ["sin x/2", "sin(x)/2"],
    ["2sin 3x", "2*sin(3*x)"],
    ["sin 2pi x", "sin(2*pi*x)"],
    ["cos x + 1", "cos(x) + 1"],
    ["xsinx", "x*sin(x)"],
  ])("%s reads as %s", (text, meaning) => {
    for (const x of [0.3, 1.7, -2.2]) expect(value(text, x)).toBeCloseTo(value(meaning, x), 12);
  });

  // Written polynomials and their quotients run as one function (Horner); products of sums stay as written.
  it.each([
    ["(x^6 - 5x^4 + 4x^2 + x)/(x^2 - 1)", 1.7, (x: number) => (x ** 6 - 5 * x ** 4 + 4 * x ** 2 + x) / (x ** 2 - 1)],
    ["3x^2 - x/2 + pi", -2.5, (x: number) => 3 * x * x - x / 2 + Math.PI],
    ["-(2x)^3 + x·x^2", 1.5, (x: number) => -8 * x ** 3 + x ** 3],
    ["(x - 1)^10", 1.001, () => 1e-30],
    ["(x + 1)/0", -2, () => -Infinity],
    ["1/(x^2 - 1)", 1, () => Infinity],
  ])("%s at %d keeps its value", (text, x, expected) => {
    const want = expected(x);
    if (Number.isFinite(want)) expect(value(text, x) / want).toBeCloseTo(1, 9);
    else expect(value(text, x)).toBe(want);
  });

  it("ignores a leading y = in graph functions, keeping positions", () => {
    expect(value(functionBody("y = 2x"), 3)).toBe(6);
    expect(() => parseExpression(functionBody("y = 2#"))).toThrow(expect.objectContaining({ position: 5 }));
  });
});

describe("results", () => {
  it.each([
    ["(-8)^(1/2)", "Không xác định"],
    ["170!", formatNumber(value("170!"))],
    ["171!", "+∞"],
    ["2.5!", "Không xác định"],
    ["(-1)!", "Không xác định"],
    ["0.1 + 0.2", "0,3"],
    ["1,5*2", "3"],
    ["-1/4", "−0,25"],
    ["1/3", "0,3333333333"],
    ["2^40", "1,099511628e12"],
    ["-3e-7", "−3e-7"],
    ["1e-13", "0"],
    ["ln 0", "−∞"],
  ])("%s shows %s", (text, display) => {
    expect(shown(text)).toBe(display);
  });

  it("170! is finite", () => {
    expect(Number.isFinite(value("170!"))).toBe(true);
  });

  // Whole multiples of 90° are exact in degrees; tan 90° is undefined, not 1.6e16.
  it.each([
    ["sin(30)", "0,5"],
    ["sin 180", "0"],
    ["cos(90)", "0"],
    ["cos(-180)", "−1"],
    ["tan 90", "Không xác định"],
    ["tan(-270)", "Không xác định"],
    ["tan 45", "1"],
    ["cot 90", "0"],
    ["cot 0", "Không xác định"],
    ["sin(450)", "1"],
    ["asin(1)", "90"],
    ["atan(1)", "45"],
  ])("in degrees %s shows %s", (text, display) => {
    expect(shown(text, 0, true)).toBe(display);
  });

  it("rounds ticks and table values to 3 decimals first", () => {
    expect(formatRounded(1.23456)).toBe("1,235");
    expect(formatRounded(-0.0004)).toBe("0");
    expect(formatRounded(-Infinity)).toBe("−∞");
  });
});

describe("errors", () => {
  it.each([
    ["", "Biểu thức trống", 0],
    ["   ", "Biểu thức trống", 0],
    ["(1+2", `Thiếu ")"`, 4],
    ["(1;2)", `Thiếu ")"`, 2],
    ["|x", `Thiếu "|"`, 2],
    ["1+2)", `Thừa dấu ")"`, 3],
    ["1;2", "Biểu thức chưa hợp lệ", 1],
    ["2+", "Biểu thức bị cụt", 2],
    ["sin", "Biểu thức bị cụt", 3],
    ["2*)", `Không mong đợi ")"`, 2],
    ["x^*2", `Không mong đợi "*"`, 2],
    ["x # 2", `Ký tự không hợp lệ "#"`, 2],
    ["x² + √x $", `Ký tự không hợp lệ "$"`, 8],
    ["1.2.3", `Ký tự không hợp lệ "."`, 3],
    ["2 × y", `Không hiểu "y"`, 4],
    ["cosec x", `Không hiểu "cosec"`, 0],
    ["sin(1;2)", "Hàm sin nhận tối đa 1 tham số", 5],
    ["log(1;2;3)", "Hàm log nhận tối đa 2 tham số", 7],
  ])("%j fails with %s at %d", (text, message, position) => {
    let error: unknown;
    try {
      parseExpression(text);
    } catch (caught) {
      error = caught;
    }
    expect(error).toBeInstanceOf(ParseError);
    expect({ message: (error as ParseError).message, position: (error as ParseError).position }).toEqual({ message, position });
  });
});
