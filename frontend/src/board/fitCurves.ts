// Cubic Bézier curves fitted through a closed outline (least squares on chord-length parameters,
// refined by Newton steps, split at the worst point while the fit strays more than a tolerance).
// A pen outline carries a few points per pen sample; a vector file needs only the few curves
// that follow them.

/** Sink of the fitted curves: one closed subpath. */
export interface CurveSink {
  moveTo(x: number, y: number): void;
  bezierCurveTo(c1x: number, c1y: number, c2x: number, c2y: number, x: number, y: number): void;
  closePath(): void;
}

/** Newton refinements tried on a fit that strays less than this many times the tolerance. */
const REFINE_WITHIN = 4;
const REFINE_STEPS = 2;
/** Runs longer than this many points are halved before any fit: a pen outline's never fit whole, and trying costs. */
const MAX_RUN = 16;

/** Math.hypot is several times slower, and this runs for every point of every outline. */
const len = (x: number, y: number) => Math.sqrt(x * x + y * y);

/** Room for the points of the outline being fitted, kept between outlines (fitting is never re-entered). */
let scratch = new Float64Array(3 * 512);

class Fitter {
  /** The outline's points without repeats, the first again at the end (a closed run). */
  private readonly xs: Float64Array;
  private readonly ys: Float64Array;
  /** Each point's parameter on the curve being fitted. */
  private readonly u: Float64Array;
  private readonly t2: number;
  /** The control arms' lengths of the last fit. */
  private a1 = 0;
  private a2 = 0;

  constructor(
    outline: ArrayLike<number>,
    tolerance: number,
    private readonly sink: CurveSink,
  ) {
    const n = outline.length >> 1;
    if (scratch.length < 3 * (n + 1)) scratch = new Float64Array(6 * (n + 1));
    const room = scratch.length / 3;
    const xs = scratch.subarray(0, room), ys = scratch.subarray(room, 2 * room);
    let m = 0;
    for (let i = 0; i < n; i++) {
      const x = outline[2 * i], y = outline[2 * i + 1];
      if (m > 0 && x === xs[m - 1] && y === ys[m - 1]) continue;
      xs[m] = x;
      ys[m++] = y;
    }
    while (m > 1 && xs[m - 1] === xs[0] && ys[m - 1] === ys[0]) m--;
    xs[m] = xs[0];
    ys[m] = ys[0];
    this.xs = xs.subarray(0, m + 1);
    this.ys = ys.subarray(0, m + 1);
    this.u = scratch.subarray(2 * room, 2 * room + m + 1);
    this.t2 = tolerance * tolerance;
  }

  run(): void {
    const { xs, ys, sink } = this;
    const last = xs.length - 1;
    // Fewer than two distinct points enclose nothing.
    if (last < 2) return;
    // The seam's tangent runs from the point before it to the one after, so the curve turns smoothly there.
    const [tx, ty] = this.unit(xs[1] - xs[last - 1], ys[1] - ys[last - 1]);
    sink.moveTo(xs[0], ys[0]);
    this.fit(0, last, tx, ty, -tx, -ty);
    sink.closePath();
  }

  private unit(x: number, y: number): [number, number] {
    const d = len(x, y);
    return d > 0 ? [x / d, y / d] : [0, 0];
  }

  /** Fits points first..last; t1 points forward from the first, t2 backward from the last. */
  private fit(first: number, last: number, t1x: number, t1y: number, t2x: number, t2y: number): void {
    const { xs, ys, u } = this;
    const x0 = xs[first], y0 = ys[first], x3 = xs[last], y3 = ys[last];
    if (last - first === 1) {
      const d = len(x3 - x0, y3 - y0) / 3;
      this.sink.bezierCurveTo(x0 + t1x * d, y0 + t1y * d, x3 + t2x * d, y3 + t2y * d, x3, y3);
      return;
    }
    if (last - first > MAX_RUN) {
      const mid = (first + last) >> 1;
      const [cx, cy] = this.unit(xs[mid - 1] - xs[mid + 1], ys[mid - 1] - ys[mid + 1]);
      this.fit(first, mid, t1x, t1y, cx, cy);
      this.fit(mid, last, -cx, -cy, t2x, t2y);
      return;
    }
    // Chord-length parameters.
    u[first] = 0;
    for (let i = first + 1; i <= last; i++) u[i] = u[i - 1] + len(xs[i] - xs[i - 1], ys[i] - ys[i - 1]);
    const length = u[last];
    for (let i = first + 1; i <= last; i++) u[i] /= length;
    let split = first + ((last - first) >> 1);
    for (let step = 0; step <= REFINE_STEPS; step++) {
      this.arms(first, last, t1x, t1y, t2x, t2y, length);
      const a1 = this.a1, a2 = this.a2;
      const c1x = x0 + t1x * a1, c1y = y0 + t1y * a1, c2x = x3 + t2x * a2, c2y = y3 + t2y * a2;
      let worst = 0;
      for (let i = first + 1; i < last; i++) {
        const t = u[i], s = 1 - t;
        const b0 = s * s * s, b1 = 3 * s * s * t, b2 = 3 * s * t * t, b3 = t * t * t;
        const dx = b0 * x0 + b1 * c1x + b2 * c2x + b3 * x3 - xs[i];
        const dy = b0 * y0 + b1 * c1y + b2 * c2y + b3 * y3 - ys[i];
        const d = dx * dx + dy * dy;
        if (d > worst) {
          worst = d;
          split = i;
        }
      }
      if (worst <= this.t2) {
        this.sink.bezierCurveTo(c1x, c1y, c2x, c2y, x3, y3);
        return;
      }
      if (worst > REFINE_WITHIN * REFINE_WITHIN * this.t2 || step === REFINE_STEPS) break;
      this.refine(first, last, x0, y0, c1x, c1y, c2x, c2y, x3, y3);
    }
    const [cx, cy] = this.unit(xs[split - 1] - xs[split + 1], ys[split - 1] - ys[split + 1]);
    this.fit(first, split, t1x, t1y, cx, cy);
    this.fit(split, last, -cx, -cy, t2x, t2y);
  }

  /**
   * Sets the control arms' lengths along the end tangents that fit the points best (least squares);
   * a third of the chord when that solution is degenerate or longer than the run itself.
   */
  private arms(first: number, last: number, t1x: number, t1y: number, t2x: number, t2y: number, length: number): void {
    const { xs, ys, u } = this;
    const x0 = xs[first], y0 = ys[first], x3 = xs[last], y3 = ys[last];
    let c00 = 0, c01 = 0, c11 = 0, r0 = 0, r1 = 0;
    for (let i = first; i <= last; i++) {
      const t = u[i], s = 1 - t;
      const b0 = s * s * s, b1 = 3 * s * s * t, b2 = 3 * s * t * t, b3 = t * t * t;
      const ax = t1x * b1, ay = t1y * b1, bx = t2x * b2, by = t2y * b2;
      c00 += ax * ax + ay * ay;
      c01 += ax * bx + ay * by;
      c11 += bx * bx + by * by;
      const px = xs[i] - (b0 + b1) * x0 - (b2 + b3) * x3;
      const py = ys[i] - (b0 + b1) * y0 - (b2 + b3) * y3;
      r0 += ax * px + ay * py;
      r1 += bx * px + by * py;
    }
    const det = c00 * c11 - c01 * c01;
    const chord = len(x3 - x0, y3 - y0);
    const tiny = 1e-6 * chord;
    if (Math.abs(det) > 1e-12) {
      const a1 = (r0 * c11 - c01 * r1) / det, a2 = (c00 * r1 - c01 * r0) / det;
      if (a1 > tiny && a2 > tiny && a1 < length && a2 < length) {
        this.a1 = a1;
        this.a2 = a2;
        return;
      }
    }
    this.a1 = this.a2 = chord / 3;
  }

  /** One Newton step per point towards its nearest point on the curve. */
  private refine(first: number, last: number, x0: number, y0: number, c1x: number, c1y: number, c2x: number, c2y: number, x3: number, y3: number): void {
    const { xs, ys, u } = this;
    for (let i = first + 1; i < last; i++) {
      const t = u[i], s = 1 - t;
      const qx = s * s * s * x0 + 3 * s * s * t * c1x + 3 * s * t * t * c2x + t * t * t * x3;
      const qy = s * s * s * y0 + 3 * s * s * t * c1y + 3 * s * t * t * c2y + t * t * t * y3;
      const d1x = 3 * (s * s * (c1x - x0) + 2 * s * t * (c2x - c1x) + t * t * (x3 - c2x));
      const d1y = 3 * (s * s * (c1y - y0) + 2 * s * t * (c2y - c1y) + t * t * (y3 - c2y));
      const d2x = 6 * (s * (c2x - 2 * c1x + x0) + t * (x3 - 2 * c2x + c1x));
      const d2y = 6 * (s * (c2y - 2 * c1y + y0) + t * (y3 - 2 * c2y + c1y));
      const ex = qx - xs[i], ey = qy - ys[i];
      const den = d1x * d1x + d1y * d1y + ex * d2x + ey * d2y;
      if (den === 0) continue;
      u[i] = Math.min(1, Math.max(0, t - (ex * d1x + ey * d1y) / den));
    }
  }
}

/**
 * Writes a closed outline (flat x, y pairs) as one closed subpath of cubic curves, each within
 * `tolerance` of the outline's points it spans.
 */
export function fitOutline(sink: CurveSink, outline: ArrayLike<number>, tolerance: number): void {
  new Fitter(outline, tolerance, sink).run();
}
