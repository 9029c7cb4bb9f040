// The analysis against the reference fixture written by scripts/math-reference.py (sympy, and
// mpmath at 30 digits): the command-line answers, the breaks with their limits, the variation
// table and the curve pieces of the graph.
import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { analyse } from "./analysis";
import { answerAll, type AnalysisAnswer } from "./analyseCli";
import { curvePieces } from "./graphLayout";
import { prepare } from "./prepared";
import { varTable } from "./tableLayout";

type Value = number | "+inf" | "-inf";

interface Reference {
  expr: string;
  xMin: number;
  xMax: number;
  roots: number[];
  poles: number[];
  holes: number[];
  jumps: { x: number; defined: boolean }[];
  edges: number[];
  extrema: { x: number; y: number; kind: "max" | "min" }[];
  limits: { x: number; side: "left" | "right"; value: Value }[];
  table: { points: { x: number; type: string }[]; signs: string[] };
}

const cases = JSON.parse(readFileSync(new URL("./reference.json", import.meta.url), "utf8")) as Reference[];
const asNumber = (v: Value) => (v === "+inf" ? Infinity : v === "-inf" ? -Infinity : v);

function positions(found: number[], expected: number[], span: number, what: string) {
  expect(found.length, `${what}: ${JSON.stringify(found)} against ${JSON.stringify(expected)}`).toBe(expected.length);
  found.forEach((x, k) => expect(Math.abs(x - expected[k]), `${what} ${k}`).toBeLessThanOrEqual(1e-6 * span));
}

function value(found: number, expected: Value, what: string) {
  const want = asNumber(expected);
  if (!Number.isFinite(want)) return expect(found, what).toBe(want);
  expect(Math.abs(found - want), `${what}: ${found} against ${want}`).toBeLessThanOrEqual(1e-6 * Math.max(1, Math.abs(want)));
}

const answers = answerAll(cases.map(({ expr, xMin, xMax }) => ({ expr, xMin, xMax }))) as AnalysisAnswer[];

describe.each(cases.map((c, k) => [c.expr, c.xMin, c.xMax, c, answers[k]] as const))("%s on [%d; %d]", (_, a, b, ref, answer) => {
  const span = b - a;

  it("has the reference's roots, poles, holes, edges and extrema", () => {
    positions(answer.roots, ref.roots, span, "roots");
    positions(answer.poles, ref.poles, span, "poles");
    const undefinedJumps = ref.jumps.filter((j) => !j.defined).map((j) => j.x);
    positions(answer.holes, [...ref.holes, ...undefinedJumps].sort((p, q) => p - q), span, "holes");
    positions(answer.edges, ref.edges, span, "edges");
    for (const kind of ["max", "min"] as const) {
      const expected = ref.extrema.filter((e) => e.kind === kind);
      const found = kind === "max" ? answer.maxima : answer.minima;
      positions(found.map((e) => e.x), expected.map((e) => e.x), span, `${kind}ima`);
      found.forEach((e, k) => value(e.y, expected[k].y, `${kind} value`));
    }
  });

  it("has the reference's jumps and one-sided limits at every break", () => {
    const p = prepare(ref.expr);
    if (!p.ok) throw p.error;
    const breaks = analyse(p.value, a, b).breaks;
    positions(breaks.filter((br) => br.kind === "jump").map((br) => br.x), ref.jumps.map((j) => j.x), span, "jumps");
    for (const limit of ref.limits) {
      const at = breaks.find((br) => Math.abs(br.x - limit.x) <= 1e-6 * span);
      expect(at, `a break at ${limit.x}`).toBeDefined();
      value(at![limit.side], limit.value, `${limit.side} limit at ${limit.x}`);
    }
    const cli = answer.limits.filter((l) => !ref.jumps.some((j) => j.defined && Math.abs(j.x - l.x) <= 1e-6 * span));
    expect(cli.length).toBe(ref.limits.filter((l) => !ref.jumps.some((j) => j.defined && j.x === l.x)).length);
  });

  it("has the reference's variation table", () => {
    const p = prepare(ref.expr);
    if (!p.ok) throw p.error;
    const table = varTable(p.value.f, analyse(p.value, a, b));
    expect(table.points.map((pt) => pt.type)).toEqual(ref.table.points.map((pt) => pt.type));
    positions(table.points.map((pt) => pt.x), ref.table.points.map((pt) => pt.x), span, "table points");
    expect(table.signs).toEqual(ref.table.signs);
  });

  it("never draws across a reference pole or jump, and breaks nowhere else", () => {
    const p = prepare(ref.expr);
    if (!p.ok) throw p.error;
    const view = { xMin: a, xMax: b, yMin: -5, yMax: 5 };
    const width = 520;
    const toX = (X: number) => a + (X / width) * span;
    const pieces = curvePieces(p.value.f, analyse(p.value, a, b, 800), width, 360, view).map((pts) => [toX(pts[0]), toX(pts[pts.length - 2])]);
    const cuts = [...ref.poles, ...ref.jumps.map((j) => j.x)];
    for (const [from, to] of pieces) for (const x of cuts) expect(from < x - 1e-9 && to > x + 1e-9, `a piece across ${x}`).toBe(false);
    // Between two pieces there must be a reason: a break, or a stretch where f is undefined.
    const reasons = [...cuts, ...ref.holes, ...ref.edges];
    for (let k = 0; k + 1 < pieces.length; k++) {
      const [gapFrom, gapTo] = [pieces[k][1], pieces[k + 1][0]];
      const step = span / width;
      const explained = reasons.some((x) => x >= gapFrom - step && x <= gapTo + step) || !Number.isFinite(p.value.f((gapFrom + gapTo) / 2));
      expect(explained, `a break between ${gapFrom} and ${gapTo}`).toBe(true);
    }
  });
});
