// What a function does on [a, b]: its breaks (poles, holes, jumps, domain edges) with one-sided
// limits, its strict extrema and its roots. Graph marks, variation tables and the command-line
// analysis all read this one result.
//
// Breaks come from a grid scan (where f stops or starts being finite, sign changes that are not
// roots) and from the sub-expressions (zeros of divisors and the like), each classified by its
// one-sided limits: a grid point rarely lands on a pole, and a sign change can be a jump.
// Extrema are the sign changes of f′ inside each piece of the domain. Roots are searched between
// consecutive breaks and extrema, so that a touching root ((x−1)²) is an extremum with f ≈ 0 and
// two roots closer than a grid step have the extremum between them.
import type { Fn } from "./compile";
import {
  bisect,
  criticalIn,
  derivative,
  finite,
  gridPoints,
  oneSidedLimit,
  sample,
  SCAN_STEPS,
  sign,
  signChange,
  simplestIn,
  stepsOf,
  typicalSize,
  zerosOf,
} from "./numerics";
import type { Prepared } from "./prepared";

export type BreakKind = "pole" | "hole" | "jump" | "edge";

export interface Break {
  x: number;
  kind: BreakKind;
  /** Whether f has a value at x (a jump of floor, the end of sqrt's domain). */
  defined: boolean;
  /** f(x), NaN where undefined. */
  value: number;
  /** One-sided limits; NaN where f is undefined on that side or the side lies outside [a, b]. */
  left: number;
  right: number;
}

export interface Extremum {
  x: number;
  y: number;
  kind: "max" | "min";
}

export interface Analysis {
  a: number;
  b: number;
  breaks: Break[];
  extrema: Extremum[];
  roots: number[];
}

interface Candidate {
  x: number;
  /** True when a sub-expression makes f undefined here (a zero divisor), whatever rounding gives. */
  undefinedThere: boolean;
}

/** Limits are read at distances up to this share of the interval, and within half the gap to the next point. */
const LIMIT_REACH = 0.02;

function sortedUnique(values: number[], tolerance: number): number[] {
  const sorted = values.slice().sort((p, q) => p - q);
  const kept: number[] = [];
  for (const v of sorted) if (kept.length === 0 || v - kept[kept.length - 1] > tolerance) kept.push(v);
  return kept;
}

function candidates(p: Prepared, xs: Float64Array, ys: Float64Array, a: number, b: number, n: number): Candidate[] {
  const { f } = p;
  const found: Candidate[] = [];
  const add = (x: number, undefinedThere: boolean) => {
    if (x >= a && x <= b) found.push({ x, undefinedThere });
  };
  // Overflow (e^(1/x) near 0⁺) is not a gap in the domain: only "not a number" is.
  const defined = (v: number) => !Number.isNaN(v);
  if (!finite(ys[0])) add(a, true);
  if (!finite(ys[n])) add(b, true);
  for (let i = 0; i < n; i++) {
    const y0 = ys[i];
    const y1 = ys[i + 1];
    if (defined(y0) !== defined(y1)) {
      const [l, r] = bisect((x) => defined(f(x)) === defined(y0), xs[i], xs[i + 1]);
      add(simplestIn(l, r), false);
    } else if (defined(y0) && y0 * y1 < 0) {
      // A sign change that does not end near zero is a pole or a jump.
      const [l, r] = bisect((x) => sign(f(x)) === sign(y0), xs[i], xs[i + 1]);
      if (Math.max(Math.abs(f(l)), Math.abs(f(r))) > 1e-6 * Math.max(Math.abs(y0), Math.abs(y1))) add(simplestIn(l, r), false);
    }
  }
  for (const probe of p.probes) {
    if (probe.kind === "zero") for (const x of zerosOf(probe.g, a, b, n)) add(x, probe.undefinedThere);
    else if (probe.kind === "step") for (const x of stepsOf(probe.g, a, b, n)) add(x, false);
  }
  // Merge points that are one: a zero divisor wins, since it knows f is undefined there.
  found.sort((p, q) => p.x - q.x);
  const merged: Candidate[] = [];
  const tolerance = (b - a) * 1e-9;
  for (const c of found) {
    const last = merged[merged.length - 1];
    if (last && c.x - last.x <= tolerance) {
      if (c.undefinedThere && !last.undefinedThere) merged[merged.length - 1] = c;
    } else merged.push(c);
  }
  return merged;
}

function close(u: number, v: number, size: number): boolean {
  return Math.abs(u - v) <= 1e-6 * Math.max(Math.abs(u), Math.abs(v), size);
}

/** Whether f has values right next to x on that side (so a missing limit means no limit). */
function definedNear(f: Fn, x: number, side: -1 | 1, reach: number): boolean {
  return reach > 0 && [2 ** -10, 2 ** -20].some((k) => !Number.isNaN(f(x + side * reach * k)));
}

function classify(f: Fn, c: Candidate, reachLeft: number, reachRight: number, size: number): Break | null {
  const { x } = c;
  const value = f(x);
  const hasLeft = definedNear(f, x, -1, reachLeft);
  const hasRight = definedNear(f, x, 1, reachRight);
  if (!hasLeft && !hasRight) return null;
  const left = hasLeft ? oneSidedLimit(f, x, -1, reachLeft) : NaN;
  const right = hasRight ? oneSidedLimit(f, x, 1, reachRight) : NaN;
  const defined = !c.undefinedThere && finite(value);
  const make = (kind: BreakKind): Break => ({ x, kind, defined, value: defined ? value : NaN, left, right });
  const oneSided = hasLeft !== hasRight && reachLeft > 0 && reachRight > 0;
  if (!defined) {
    if ([left, right].some((v) => v === Infinity || v === -Infinity)) return make("pole");
    if (hasLeft !== hasRight) return make("edge");
    return make(finite(left) && finite(right) && close(left, right, size) ? "hole" : "jump");
  }
  if (oneSided) return make("edge");
  if ([left, right].every((v) => Number.isNaN(v) || close(v, value, size)) && (finite(left) || finite(right))) return null;
  return make("jump");
}

function breaksOf(p: Prepared, xs: Float64Array, ys: Float64Array, a: number, b: number, n: number, size: number): Break[] {
  const found = candidates(p, xs, ys, a, b, n);
  const breaks: Break[] = [];
  const reach = LIMIT_REACH * (b - a);
  found.forEach((c, i) => {
    const before = i > 0 ? found[i - 1].x : a;
    const after = i + 1 < found.length ? found[i + 1].x : b;
    const kind = classify(p.f, c, Math.min(reach, (c.x - before) / 2), Math.min(reach, (after - c.x) / 2), size);
    if (kind) breaks.push(kind);
  });
  return breaks;
}

/** The open intervals between consecutive breaks on which f is defined. */
function pieces(f: Fn, a: number, b: number, breaks: Break[]): [number, number][] {
  const bounds = [a, ...breaks.map((br) => br.x).filter((x) => x > a && x < b), b];
  const out: [number, number][] = [];
  for (let i = 0; i + 1 < bounds.length; i++) {
    const [p, q] = [bounds[i], bounds[i + 1]];
    if (q > p && finite(f((p + q) / 2))) out.push([p, q]);
  }
  return out;
}

/** The corners and cusps of f: zeros of its abs and cbrt arguments. */
function kinksOf(p: Prepared, a: number, b: number, n: number): number[] {
  return p.probes.flatMap((probe) => (probe.kind === "kink" ? zerosOf(probe.g, a, b, n) : []));
}

function extremaOn(f: Fn, xs: Float64Array, piece: [number, number], h: number, kinks: number[]): Extremum[] {
  const [p, q] = piece;
  const span = xs[xs.length - 1] - xs[0];
  const margin = (x: number) => 2 * Math.min(1e-5 * Math.max(1, Math.abs(x)), 1e-4 * span);
  const found: number[] = [];
  let previous = NaN;
  let previousX = NaN;
  for (const x of xs) {
    if (x - margin(x) <= p || x + margin(x) >= q) continue;
    const d = derivative(f, x, span);
    if (finite(previous) && finite(d) && previous !== 0) {
      if (d === 0) found.push(x);
      else if (previous * d < 0) {
        const c = criticalIn(f, previousX, x, span);
        if (c !== null) found.push(c);
      }
    }
    previous = d;
    previousX = x;
  }
  const extrema: Extremum[] = [];
  for (const c of found) {
    const x = kinks.find((k) => Math.abs(k - c) <= 1e-6 * Math.max(1, Math.abs(k))) ?? c;
    const y = f(x);
    if (!finite(y)) continue;
    const delta = Math.min(Math.max(1e-4, Math.abs(x) * 1e-4), h / 2);
    const before = derivative(f, x - delta, span);
    const after = derivative(f, x + delta, span);
    if (before > 0 && after < 0) extrema.push({ x, y, kind: "max" });
    else if (before < 0 && after > 0) extrema.push({ x, y, kind: "min" });
  }
  return extrema;
}

/**
 * Roots on one piece, searched between its ends, its extrema and its grid points. An extremum
 * with |f| within `zero` is a touching root; elsewhere only an exact 0 counts, so that values
 * that are merely small (e^(1/x) left of 0) are not roots.
 */
function rootsOn(f: Fn, piece: [number, number], ends: [number, number], xs: Float64Array, ys: Float64Array, extrema: Extremum[], zero: number): number[] {
  const [p, q] = piece;
  const roots: number[] = [];
  let px = p;
  let ps = sign(ends[0]);
  // f ≡ 0 on a stretch (floor on [0; 1)) has no isolated roots there: only a lone zero counts.
  const visit = (x: number, s: number, lone = true) => {
    if (ps * s < 0) roots.push(signChange(f, px, x, ps));
    if (s === 0 && lone) roots.push(x);
    px = x;
    ps = s;
  };
  if (ps === 0) roots.push(p);
  let e = 0;
  const inside = extrema.filter((ex) => ex.x > p && ex.x < q);
  for (let i = 0; i < xs.length; i++) {
    if (xs[i] <= p || xs[i] >= q) continue;
    for (; e < inside.length && inside[e].x < xs[i]; e++) visit(inside[e].x, Math.abs(inside[e].y) <= zero ? 0 : sign(inside[e].y));
    visit(xs[i], sign(ys[i]), ys[i] !== 0 || (ys[i - 1] !== 0 && ys[i + 1] !== 0));
  }
  for (; e < inside.length; e++) visit(inside[e].x, Math.abs(inside[e].y) <= zero ? 0 : sign(inside[e].y));
  visit(q, sign(ends[1]));
  return roots;
}

export function analyse(p: Prepared, a: number, b: number, n = SCAN_STEPS): Analysis {
  const { f } = p;
  const xs = gridPoints(a, b, n);
  const ys = sample(f, xs);
  const size = typicalSize(ys);
  const breaks = breaksOf(p, xs, ys, a, b, n, size);
  const h = (b - a) / n;
  const extrema: Extremum[] = [];
  const roots: number[] = [];
  const zero = 1e-12 * size;
  const kinks = kinksOf(p, a, b, n);
  const breakAt = new Map(breaks.map((br) => [br.x, br]));
  // A piece's end value: the one-sided limit at a break, else f there.
  const fromRight = (x: number) => {
    const br = breakAt.get(x);
    return br ? (br.defined && br.kind === "edge" ? br.value : br.right) : f(x);
  };
  const fromLeft = (x: number) => {
    const br = breakAt.get(x);
    return br ? (br.defined && br.kind === "edge" ? br.value : br.left) : f(x);
  };
  for (const piece of pieces(f, a, b, breaks)) {
    const found = extremaOn(f, xs, piece, h, kinks);
    extrema.push(...found);
    roots.push(...rootsOn(f, piece, [fromRight(piece[0]), fromLeft(piece[1])], xs, ys, found, zero));
  }
  // At a break only f's own value counts (sqrt x at 0 is a root), not the limits there.
  const rootAtBreak = (br: Break) => br.defined && Math.abs(br.value) <= zero;
  const notRoots = new Set(breaks.filter((br) => !rootAtBreak(br)).map((br) => br.x));
  const atBreaks = breaks.filter(rootAtBreak).map((br) => br.x);
  return {
    a,
    b,
    breaks,
    extrema: mergeExtrema(extrema, (b - a) * 1e-7),
    roots: sortedUnique([...roots.filter((x) => !notRoots.has(x)), ...atBreaks], (b - a) * 1e-7),
  };
}

function mergeExtrema(extrema: Extremum[], tolerance: number): Extremum[] {
  const sorted = extrema.slice().sort((u, v) => u.x - v.x);
  const kept: Extremum[] = [];
  for (const e of sorted) if (kept.length === 0 || e.x - kept[kept.length - 1].x > tolerance) kept.push(e);
  return kept;
}
