import { describe, expect, it } from "vitest";
import { answerAll } from "./analyseCli";

describe("command-line answers", () => {
  it("answers values, errors and analyses in order", () => {
    expect(
      answerAll([
        { expr: "2^10" },
        { expr: "x^2", x: 3 },
        { expr: "sqrt(-1)" },
        { expr: "1/x", x: 0 },
        { expr: "ln x", x: 0 },
        { expr: "2*)" },
        { expr: "x", xMin: -1, xMax: 1 },
      ]),
    ).toEqual([
      { value: 1024 },
      { value: 9 },
      { value: "nan" },
      { value: "+inf" },
      { value: "-inf" },
      { error: { message: `Không mong đợi ")"`, position: 2 } },
      { roots: [0], poles: [], holes: [], edges: [], maxima: [], minima: [], endValues: { xMin: -1, xMax: 1 }, limits: [] },
    ]);
  });

  it("gives null end values where f is undefined or infinite, and limits only on defined sides", () => {
    const [ln] = answerAll([{ expr: "ln x", xMin: 0, xMax: 2 }]) as { endValues: unknown; poles: number[]; limits: unknown[] }[];
    expect(ln.endValues).toEqual({ xMin: null, xMax: Math.log(2) });
    expect(ln.poles).toEqual([0]);
    expect(ln.limits).toEqual([{ x: 0, side: "right", value: "-inf" }]);
  });

  it("refuses input that is not an array", () => {
    expect(() => answerAll({ expr: "x" })).toThrow();
  });
});
