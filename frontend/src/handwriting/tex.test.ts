import { describe, expect, it } from "vitest";
import { looksLikeFormula, plainToTex, texToPlain, textToTex } from "./tex";

describe("looksLikeFormula", () => {
  it.each([
    ["x^2 + 1 = 0", true],
    ["a_n", true],
    ["2 ≤ x", true],
    ["sin(x)", true],
    ["SQRT(2)", true],
    ["H2O", true],
    ["2H2O là nước", true],
    ["3/4", true],
    ["-3 / 12", true],
    ["Bài toán hôm nay", false],
    ["sinh viên (lớp)", false],
    ["H2Osomething", false],
    ["a/b", false],
    ["", false],
    ["   ", false],
    [`${"x".repeat(139)}=`, true],
    [`${"x".repeat(140)}=`, false],
  ])("%j → %s", (text, expected) => expect(looksLikeFormula(text)).toBe(expected));
});

describe("textToTex", () => {
  it.each([
    ["x^2 + 1 = 0", "x^{2} + 1 = 0"],
    ["CaCO3 -> CaO + CO2", "\\mathrm{CaCO_{3}} \\rightarrow CaO + \\mathrm{CO_{2}}"],
    ["2H20 -> 2H2 + O2", "2\\mathrm{H_{2}O} \\rightarrow 2H2 + O2"],
    ["Ca(0H)2 + CO2", "\\mathrm{Ca(OH)_{2}} + \\mathrm{CO_{2}}"],
    ["N2 + 3H2 <=> 2NH3", "N2 + 3H2 \\rightleftharpoons 2\\mathrm{NH_{3}}"],
    ["a <= b != c >= d", "a \\le b \\ne c \\ge d"],
    ["2*3 ± 1 × 4 ÷ 5", "2 \\cdot 3 \\pm 1 \\times 4 \\div 5"],
    ["x → ∞", "x \\rightarrow \\infty"],
    ["Delta = b^2 - 4ac", "\\Delta = b^{2} - 4ac"],
    ["ALPHA + beta = π", "\\alpha + \\beta = \\pi"],
    ["alphabet", "alphabet"],
    ["√(x+1) + √x + sqrt(2)", "\\sqrt{x+1} + \\sqrt{x} + \\sqrt{2}"],
    ["(a+1)/(b-2)", "\\frac{a+1}{b-2}"],
    ["dy/dx", "\\frac{dy}{dx}"],
    ["e^(x+1) + a_(n+1) + x_i", "e^{x+1} + a_{n+1} + x_{i}"],
    ["\\frac{1}{2} ->  x", "\\frac{1}{2} ->  x"],
    ["  x   =  1  ", "x = 1"],
  ])("%j → %j", (text, tex) => expect(textToTex(text)).toBe(tex));
});

describe("texToPlain", () => {
  it.each([
    ["\\frac{1}{2}", "(1)/(2)"],
    ["x^{2}", "x²"],
    ["x^{n+1} + a_{12} + b_{ij}", "xⁿ⁺¹ + a₁₂ + bij"],
    ["e^{ix}", "eix"],
    ["\\sqrt{\\frac{a}{b}}", "√((a)/(b))"],
    ["\\vec{AB}", "AB\u20d7"],
    ["\\mathrm{H_{2}O} \\rightarrow \\text{khí}", "H₂O → khí"],
    ["\\alpha \\le \\beta \\neq \\gamma", "α ≤ β ≠ γ"],
    ["a \\, b \\quad c", "a b c"],
    ["\\unknown{x}", "unknownx"],
    ["\\frac{-b \\pm \\sqrt{\\Delta}}{2a}", "(-b ± √(Δ))/(2a)"],
  ])("%j → %j", (tex, plain) => expect(texToPlain(tex)).toBe(plain));

  it("writes symbols back as the first command that has them", () => {
    expect(plainToTex("x ≤ 2π")).toBe("x \\le 2\\pi");
    expect(plainToTex("a→b")).toBe("a\\rightarrow b");
  });
});
