// Numerical building blocks: nice steps, the central-difference derivative, bisection, zeros of a
// sub-expression (touching and close zeros included) and one-sided limits that survive cancellation.
import type { Fn } from "./compile";

/** Grid steps of a scan over an interval. */
export const SCAN_STEPS = 2000;
/** How many bisection steps locate a point inside one grid step. */
const BISECTIONS = 60;

/** A round step (1, 2 or 5 times a power of ten) for about `k` intervals over `range`. */
export function niceStep(range: number, k: number): number {
  const s = range / k;
  const m = 10 ** Math.floor(Math.log10(s));
  const r = s / m;
  return m * (r < 1.5 ? 1 : r < 3.5 ? 2 : r < 7.5 ? 5 : 10);
}

/**
 * The central difference with step 10⁻⁵·max(1, |x|), kept below 10⁻⁴ of `span`, the interval
 * studied: in a view zoomed in to a few millionths the step would otherwise span the view.
 */
export function derivative(f: Fn, x: number, span = Infinity): number {
  const h = Math.min(1e-5 * Math.max(1, Math.abs(x)), 1e-4 * span);
  return (f(x + h) - f(x - h)) / (2 * h);
}

export const finite = Number.isFinite;
export const sign = (v: number) => (v > 0 ? 1 : v < 0 ? -1 : v === 0 ? 0 : NaN);

/** Points a ... b in `n` equal steps, the ends exact. */
export function gridPoints(a: number, b: number, n: number): Float64Array {
  const xs = new Float64Array(n + 1);
  for (let i = 0; i <= n; i++) xs[i] = i === n ? b : a + ((b - a) * i) / n;
  return xs;
}

export function sample(f: Fn, xs: Float64Array): Float64Array {
  const ys = new Float64Array(xs.length);
  for (let i = 0; i < xs.length; i++) ys[i] = f(xs[i]);
  return ys;
}

/**
 * Narrows [l, r], where `holds` is true at l and false at r, to where it changes; returns the
 * final bracket.
 */
export function bisect(holds: (x: number) => boolean, l: number, r: number): [number, number] {
  for (let k = 0; k < BISECTIONS; k++) {
    const m = (l + r) / 2;
    if (m <= Math.min(l, r) || m >= Math.max(l, r)) break;
    if (holds(m)) l = m;
    else r = m;
  }
  return [l, r];
}

/**
 * The number with the fewest significant digits in the bracket: bisection ends anywhere inside
 * it, and the short form gives exact values such as 0, 1 or 0.5 where they lie inside.
 */
export function simplestIn(l: number, r: number): number {
  const lo = Math.min(l, r);
  const hi = Math.max(l, r);
  if (lo <= 0 && hi >= 0) return 0;
  for (let digits = 1; digits <= 17; digits++) {
    const c = Number(hi.toPrecision(digits));
    if (c >= lo && c <= hi) return c;
    const d = Number(lo.toPrecision(digits));
    if (d >= lo && d <= hi) return d;
  }
  return (lo + hi) / 2;
}

/**
 * A typical |f|: the geometric mean of the finite non-zero magnitudes, a scale for "about zero"
 * that a few huge values next to a pole do not inflate.
 */
export function typicalSize(ys: Float64Array): number {
  let sum = 0;
  let count = 0;
  for (const y of ys) {
    if (y !== 0 && finite(y)) {
      sum += Math.log(Math.abs(y));
      count++;
    }
  }
  return count > 0 ? Math.exp(sum / count) : 1;
}

/** A point where f changes sign between l and r (signs given), as simple a number as the bracket allows. */
export function signChange(f: Fn, l: number, r: number, signAtL: number): number {
  const [a, b] = bisect((x) => sign(f(x)) === signAtL, l, r);
  return simplestIn(a, b);
}

/** Where the derivative of f changes sign inside (l, r), or null when it does not. */
export function criticalIn(f: Fn, l: number, r: number, span = Infinity): number | null {
  const dl = sign(derivative(f, l, span));
  const dr = sign(derivative(f, r, span));
  if (dl === 0 || dr === 0 || dl === dr) return null;
  const [a, b] = bisect((x) => sign(derivative(f, x, span)) === dl, l, r);
  return simplestIn(a, b);
}

/**
 * The zeros of g on [a, b]: sign changes of the grid that end at g ≈ 0 (not across a pole of g),
 * exact zeros on the grid, and zeros the grid steps over without a sign change — a touching zero
 * (x² at 0) or two zeros closer than a step — found at the extremum of g between three points.
 */
export function zerosOf(g: Fn, a: number, b: number, n = SCAN_STEPS): number[] {
  const span = b - a;
  const xs = gridPoints(a, b, n);
  const gs = sample(g, xs);
  const tolerance = 1e-9 * typicalSize(gs);
  const zeros: number[] = [];
  const crossing = (l: number, r: number) => {
    const side = sign(g(l));
    const [p, q] = bisect((x) => sign(g(x)) === side, l, r);
    return Math.max(Math.abs(g(p)), Math.abs(g(q))) <= 1e-6 * Math.max(Math.abs(g(l)), Math.abs(g(r))) ? simplestIn(p, q) : null;
  };
  for (let i = 0; i <= n; i++) {
    const gi = gs[i];
    if (gi === 0) zeros.push(xs[i]);
    if (i === n || !finite(gi) || !finite(gs[i + 1])) continue;
    if (gi * gs[i + 1] < 0) {
      const z = crossing(xs[i], xs[i + 1]);
      if (z !== null) zeros.push(z);
    } else if (i > 0 && gi !== 0 && finite(gs[i - 1]) && gs[i - 1] * gi > 0 && gi * gs[i + 1] > 0 &&
      Math.abs(gi) <= Math.abs(gs[i - 1]) && Math.abs(gi) <= Math.abs(gs[i + 1])) {
      const m = criticalIn(g, xs[i - 1], xs[i + 1], span);
      if (m === null) continue;
      const gm = g(m);
      if (Math.abs(gm) <= tolerance) zeros.push(m);
      else if (gm * gi < 0) {
        for (const [l, r] of [[xs[i - 1], m], [m, xs[i + 1]]]) {
          const z = crossing(l, r);
          if (z !== null) zeros.push(z);
        }
      }
    }
  }
  return zeros;
}

/** The points where the step function s changes value on [a, b]. */
export function stepsOf(s: Fn, a: number, b: number, n = SCAN_STEPS): number[] {
  const xs = gridPoints(a, b, n);
  const ss = sample(s, xs);
  const steps: number[] = [];
  for (let i = 0; i < n; i++) {
    if (!finite(ss[i]) || !finite(ss[i + 1]) || ss[i] === ss[i + 1]) continue;
    const [l, r] = bisect((x) => s(x) === ss[i], xs[i], xs[i + 1]);
    steps.push(simplestIn(l, r));
  }
  return steps;
}

const MAX_HALVINGS = 64;

/**
 * The limit of f at x from `side` (−1 left, +1 right), from values at distances t0, t0/2, t0/4, …
 * Differences that shrink by a steady ratio show convergence, and the limit is extrapolated from
 * the end of that run (Aitken), before rounding noise takes over closer in: (1 − cos x)/x² at 0
 * gives 0.5 although cos x rounds to 1 there. Differences of one sign that do not shrink while |f|
 * grows show ±∞. Anything else (sin(1/x) at 0), or f undefined next to x, is not a number.
 */
export function oneSidedLimit(f: Fn, x: number, side: -1 | 1, t0: number): number {
  const values: number[] = [];
  for (let k = 0, t = t0; k < MAX_HALVINGS; k++, t /= 2) {
    const at = x + side * t;
    if (at === x) break;
    values.push(f(at));
  }
  const last = values[values.length - 1];
  if (last === undefined || Number.isNaN(last)) return NaN;
  if (values.slice(-3).every((v) => v === last) && !finite(last)) return last;
  const end = values.findIndex((v) => !finite(v));
  const v = end < 0 ? values : values.slice(0, end);
  const d = v.slice(1).map((value, k) => value - v[k]);
  for (let s = 0; s + 2 < d.length; s++) {
    if (d[s] === 0 && d[s + 1] === 0) return v[s + 1];
    const converged = convergentRun(v, d, s);
    if (converged !== null) return converged;
    if (divergentRun(v, d, s)) return d[s] > 0 ? Infinity : -Infinity;
  }
  return NaN;
}

const RUN = 4;

/** The extrapolated limit when the differences from `s` on shrink steadily for a run, else null. */
function convergentRun(v: number[], d: number[], s: number): number | null {
  let e = s;
  let previous = Infinity;
  while (e + 1 < d.length && d[e] !== 0 && d[e + 1] * d[e] > 0) {
    const ratio = d[e + 1] / d[e];
    if (ratio >= 0.95 || ratio > 2 * previous) break;
    previous = ratio;
    e++;
  }
  if (e - s < RUN) return null;
  const denominator = d[e] - d[e - 1];
  return denominator === 0 ? v[e + 1] : v[e + 1] - (d[e] * d[e]) / denominator;
}

/** Whether, from `s` on, f moves away from zero by differences of one sign that do not shrink. */
function divergentRun(v: number[], d: number[], s: number): boolean {
  const length = 6;
  if (s + length >= d.length) return false;
  for (let k = s; k < s + length; k++) {
    if (d[k] === 0 || d[k + 1] * d[k] <= 0 || d[k + 1] / d[k] < 0.95) return false;
    if (Math.abs(v[k + 1]) <= Math.abs(v[k])) return false;
  }
  return true;
}
