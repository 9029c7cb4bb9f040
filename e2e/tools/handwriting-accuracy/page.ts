// Turns printed lines into synthetic handwriting: each line is rendered in a handwriting-like
// font, thinned to its one-pixel centre lines, traced into polylines, jittered and resampled into
// pen strokes; the strokes then go through the product's own recognition picture. The runner
// calls window.makeFixture(...) once per line.
import "@fontsource/patrick-hand/400.css";
import type { StrokeItem } from "../../../frontend/src/doc/types";
import { drawPicture, pictureLayout, strokesToPng } from "../../../frontend/src/handwriting/picture";

/** Font size on the tracing canvas, in pixels. */
const PX = 96;
/** Board units per tracing pixel: a line of writing about 50 units tall. */
const UNIT = 0.5;

/** A run of text; `sup` runs are raised and smaller, as a written exponent. */
export interface Run {
  text: string;
  sup?: boolean;
}

function random(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

interface Raster {
  w: number;
  h: number;
  ink: Uint8Array;
}

function rasterise(runs: readonly Run[], family: string): Raster {
  const probe = document.createElement("canvas").getContext("2d")!;
  const fontOf = (run: Run) => `${run.sup ? Math.round(PX * 0.6) : PX}px '${family}'`;
  const pad = PX / 2;
  let width = 0;
  for (const run of runs) {
    probe.font = fontOf(run);
    width += probe.measureText(run.text).width + (run.sup ? PX * 0.08 : 0);
  }
  const canvas = document.createElement("canvas");
  canvas.width = Math.ceil(width + 2 * pad);
  canvas.height = Math.ceil(PX * 1.9);
  const g = canvas.getContext("2d", { willReadFrequently: true })!;
  g.fillStyle = "#000";
  let x = pad;
  const baseline = PX * 1.35;
  for (const run of runs) {
    g.font = fontOf(run);
    g.fillText(run.text, x, run.sup ? baseline - PX * 0.42 : baseline);
    x += g.measureText(run.text).width + (run.sup ? PX * 0.08 : 0);
  }
  const data = g.getImageData(0, 0, canvas.width, canvas.height).data;
  const ink = new Uint8Array(canvas.width * canvas.height);
  for (let i = 0; i < ink.length; i++) ink[i] = data[4 * i + 3] > 127 ? 1 : 0;
  return { w: canvas.width, h: canvas.height, ink };
}

/** Zhang–Suen thinning, in place: the ink becomes its one-pixel centre lines. */
function thin({ w, h, ink }: Raster): void {
  const at = (x: number, y: number) => (x < 0 || y < 0 || x >= w || y >= h ? 0 : ink[y * w + x]);
  for (let changed = true; changed; ) {
    changed = false;
    for (const step of [0, 1]) {
      const remove: number[] = [];
      for (let y = 0; y < h; y++)
        for (let x = 0; x < w; x++) {
          if (!ink[y * w + x]) continue;
          // Neighbours clockwise from north.
          const n = [at(x, y - 1), at(x + 1, y - 1), at(x + 1, y), at(x + 1, y + 1), at(x, y + 1), at(x - 1, y + 1), at(x - 1, y), at(x - 1, y - 1)];
          const b = n.reduce((s, v) => s + v, 0);
          if (b < 2 || b > 6) continue;
          let a = 0;
          for (let i = 0; i < 8; i++) if (!n[i] && n[(i + 1) % 8]) a++;
          if (a !== 1) continue;
          if (step === 0 ? n[0] * n[2] * n[4] || n[2] * n[4] * n[6] : n[0] * n[2] * n[6] || n[0] * n[4] * n[6]) continue;
          remove.push(y * w + x);
        }
      for (const i of remove) ink[i] = 0;
      if (remove.length) changed = true;
    }
  }
}

/**
 * The skeleton as polylines of pixel centres. Pixels are joined to their 8 neighbours, except a
 * diagonal whose two pixels already share a 4-neighbour (the staircase corners thinning leaves),
 * so that a plain line is a chain and only real crossings and ends cut it.
 */
function trace({ w, h, ink }: Raster): number[][] {
  const neighbours = (i: number): number[] => {
    const x = i % w;
    const y = (i - x) / w;
    const on = (dx: number, dy: number) => {
      const nx = x + dx;
      const ny = y + dy;
      return nx >= 0 && ny >= 0 && nx < w && ny < h && ink[ny * w + nx] === 1;
    };
    const out: number[] = [];
    for (const [dx, dy] of [[1, 0], [-1, 0], [0, 1], [0, -1]]) if (on(dx, dy)) out.push(i + dy * w + dx);
    for (const [dx, dy] of [[1, 1], [1, -1], [-1, 1], [-1, -1]])
      if (on(dx, dy) && !on(dx, 0) && !on(0, dy)) out.push(i + dy * w + dx);
    return out;
  };
  const used = new Set<number>();
  const key = (a: number, b: number) => Math.min(a, b) * w * h + Math.max(a, b);
  const walk = (from: number, to: number): number[] => {
    const path = [from, to];
    used.add(key(from, to));
    let prev = from;
    let cur = to;
    for (;;) {
      const next = neighbours(cur);
      if (next.length !== 2) break;
      const step = next.find((n) => n !== prev && !used.has(key(cur, n)));
      if (step === undefined) break;
      used.add(key(cur, step));
      path.push(step);
      prev = cur;
      cur = step;
    }
    return path;
  };
  const lines: number[][] = [];
  const pixels: number[] = [];
  for (let i = 0; i < ink.length; i++) if (ink[i]) pixels.push(i);
  // Ends and crossings first, then what is left: closed loops such as "o".
  for (const pass of [false, true])
    for (const p of pixels) {
      const next = neighbours(p);
      if (!pass && next.length === 2) continue;
      if (next.length === 0 && !pass) lines.push([p]);
      for (const n of next) if (!used.has(key(p, n))) lines.push(walk(p, n));
    }
  // Spurs of a pixel or two off a crossing are thinning noise, not pen strokes; dots stay.
  const spur = (line: number[]) => line.length <= 3 && line.some((i) => neighbours(i).length > 2);
  return lines.filter((line) => !spur(line)).map((line) => line.flatMap((i) => [i % w, Math.floor(i / w)]));
}

/** Ramer–Douglas–Peucker on flat [x, y] pairs. */
function simplify(xy: number[], tolerance: number): number[] {
  const n = xy.length / 2;
  if (n < 3) return xy;
  const keep = new Uint8Array(n);
  keep[0] = keep[n - 1] = 1;
  const stack: [number, number][] = [[0, n - 1]];
  while (stack.length) {
    const [a, b] = stack.pop()!;
    const [ax, ay, bx, by] = [xy[2 * a], xy[2 * a + 1], xy[2 * b], xy[2 * b + 1]];
    const len = Math.hypot(bx - ax, by - ay);
    let worst = -1;
    let far = tolerance;
    for (let i = a + 1; i < b; i++) {
      // Distance to the chord; to its end when the ends meet, as a closed loop's do.
      const d = len
        ? Math.abs((bx - ax) * (ay - xy[2 * i + 1]) - (ax - xy[2 * i]) * (by - ay)) / len
        : Math.hypot(xy[2 * i] - ax, xy[2 * i + 1] - ay);
      if (d > far) {
        far = d;
        worst = i;
      }
    }
    if (worst >= 0) {
      keep[worst] = 1;
      stack.push([a, worst], [worst, b]);
    }
  }
  return xy.filter((_, k) => keep[k >> 1]);
}

/** Points every `step` along the polyline, ends included. */
function resample(xy: number[], step: number): number[] {
  const out = [xy[0], xy[1]];
  let carry = 0;
  for (let i = 2; i < xy.length; i += 2) {
    const [x0, y0, x1, y1] = [xy[i - 2], xy[i - 1], xy[i], xy[i + 1]];
    const len = Math.hypot(x1 - x0, y1 - y0);
    let t = step - carry;
    for (; t <= len; t += step) out.push(x0 + ((x1 - x0) * t) / len, y0 + ((y1 - y0) * t) / len);
    carry = len - (t - step);
  }
  const n = xy.length;
  if (out[out.length - 2] !== xy[n - 2] || out[out.length - 1] !== xy[n - 1]) out.push(xy[n - 2], xy[n - 1]);
  return out;
}

function strokesOf(lines: number[][], seed: number, top = 0): StrokeItem[] {
  const rand = random(seed);
  const strokes: StrokeItem[] = [];
  for (const line of lines) {
    const path = line.length === 2 ? line : resample(simplify(line, 0.8), 5);
    // A slow wobble across the stroke and a pressure that rises and falls, as a hand writes.
    const amp = 0.4 + 0.8 * rand();
    const freq = 0.02 + 0.04 * rand();
    const phase = 6.28 * rand();
    const points: number[] = [];
    for (let k = 0; k < path.length; k += 2) {
      const s = k * 2.5;
      const x = path[k] + amp * Math.sin(phase + freq * s);
      const y = path[k + 1] + amp * Math.cos(phase * 1.3 + freq * s);
      points.push(+(x * UNIT + 40).toFixed(2), +(y * UNIT + 40 + top).toFixed(2), +(0.5 + 0.15 * Math.sin(phase + 0.05 * s)).toFixed(2));
    }
    let [minX, minY, maxX, maxY] = [Infinity, Infinity, -Infinity, -Infinity];
    for (let k = 0; k < points.length; k += 3) {
      minX = Math.min(minX, points[k]);
      maxX = Math.max(maxX, points[k]);
      minY = Math.min(minY, points[k + 1]);
      maxY = Math.max(maxY, points[k + 1]);
    }
    strokes.push({ id: `st_${strokes.length}`, tool: "pen", color: "#1e293b", width: 2.5, layer: "base", bbox: [minX, minY, maxX, maxY], points });
  }
  return strokes;
}

function base64(bytes: Uint8Array): string {
  let s = "";
  for (const b of bytes) s += String.fromCharCode(b);
  return btoa(s);
}

declare global {
  interface Window {
    makeFixture(runs: Run[], family: string, seed: number): Promise<{ strokes: StrokeItem[]; png: string }>;
    makeSample(lines: string[], family: string, seed: number): Promise<{ strokes: StrokeItem[]; png: string }>;
    blankPicture(): Promise<string>;
  }
}

/** Lines written one below the other, each traced on its own. */
async function written(lines: Run[][], family: string, seed: number) {
  await document.fonts.load(`${PX}px '${family}'`, lines.flat().map((r) => r.text).join(""));
  const strokes: StrokeItem[] = [];
  for (const [i, runs] of lines.entries()) {
    const raster = rasterise(runs, family);
    thin(raster);
    strokes.push(...strokesOf(trace(raster), seed + i, i * PX * UNIT * 1.3));
  }
  strokes.forEach((s, i) => (s.id = `st_${i}`));
  const png = await strokesToPng(strokes);
  if (!png) throw new Error("no picture");
  return { strokes, png: base64(png) };
}

window.makeFixture = (runs, family, seed) => written([runs], family, seed);
window.makeSample = (lines, family, seed) => written(lines.map((text) => [{ text }]), family, seed);

/** The recognition picture of a page with nothing written on it. */
window.blankPicture = async () => {
  const layout = pictureLayout([0, 0, 0, 0]);
  const canvas = document.createElement("canvas");
  canvas.width = layout.width;
  canvas.height = layout.height;
  drawPicture(canvas.getContext("2d")!, [], layout);
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, "image/png"));
  return base64(new Uint8Array(await blob!.arrayBuffer()));
};
