import { describe, expect, it } from "vitest";
import { insertAt, QUICK_INSERTS, typedFormula } from "./formula";

describe("quick inserts", () => {
  it.each([
    ["a/b", "x = |", "x = \\frac{|}{}"],
    ["√x", "|", "\\sqrt{|}"],
    ["∫", "|", "\\int_{a}^{b}|"],
    ["≤", "a | b", "a \\le| b"],
    ["xⁿ", "x|", "x^{|}"],
  ])("%s puts the caret inside the first empty braces, else after it", (label, before, after) => {
    const tex = QUICK_INSERTS.find(([l]) => l === label)![1];
    const at = before.indexOf("|");
    const out = insertAt(before.replace("|", ""), at, at, tex);
    expect(out.text.slice(0, out.caret) + "|" + out.text.slice(out.caret)).toBe(after);
  });

  it("replaces the selection", () => {
    expect(insertAt("a XYZ b", 2, 5, "\\pi").text).toBe("a \\pi b");
  });

  it("has the seventeen inserts", () => expect(QUICK_INSERTS).toHaveLength(17));
});

describe("typedFormula", () => {
  const page = { width: 1280, height: 820 };
  it.each([
    // input, size → width, x, y, height
    ["x^2", 26, 160, 560, 262, 57],
    ["\\frac{-b \\pm \\sqrt{\\Delta}}{2a}", 26, 503, 389, 262, 57],
    ["x".repeat(200), 40, 1160, 60, 262, 88],
  ])("%j at %i", (input, size, width, x, y, height) => {
    const item = typedFormula(input, size, "#1d4ed8", page);
    expect(item).toMatchObject({ width, x, y, height, isFormula: true, fontStyle: "print", engineUsed: "manual", color: "#1d4ed8" });
    expect(item.id).toMatch(/^bf/);
    expect(item.latex).toBe(item.text);
    expect(item.candidates).toEqual([item.latex]);
    expect(item.originalStrokes).toBeUndefined();
  });

  it("converts typed text to TeX", () => {
    expect(typedFormula("x^2 <= 4", 26, "#0f172a", page).latex).toBe("x^{2} \\le 4");
  });
});
