// The benchmark lessons' ink: random short pen strokes over one page, the same on every run.
import type { StrokeItem } from "../../frontend/src/doc/types";

function random(seed: number) {
  return () => {
    seed = (seed * 1664525 + 1013904223) >>> 0;
    return seed / 2 ** 32;
  };
}

export function generatedStrokes(count: number): StrokeItem[] {
  const rnd = random(42);
  const strokes: StrokeItem[] = [];
  for (let i = 0; i < count; i++) {
    let x = 40 + rnd() * 1200, y = 40 + rnd() * 740;
    const points: number[] = [];
    for (let k = 0; k < 24; k++) {
      points.push(Math.round(x * 100) / 100, Math.round(y * 100) / 100, 0.5);
      x += (rnd() - 0.5) * 12 + 2;
      y += (rnd() - 0.5) * 12;
    }
    let minX = Infinity, minY = Infinity, maxX = -Infinity, maxY = -Infinity;
    for (let k = 0; k < points.length; k += 3) {
      minX = Math.min(minX, points[k]);
      maxX = Math.max(maxX, points[k]);
      minY = Math.min(minY, points[k + 1]);
      maxY = Math.max(maxY, points[k + 1]);
    }
    strokes.push({ id: `st_bench${i}`, tool: "pen", color: "#0f172a", width: 2.5, layer: "base", bbox: [minX, minY, maxX, maxY], points });
  }
  return strokes;
}

/**
 * `count` handwriting-like strokes of `samples` pen samples each: smooth waves along a line, as a
 * pen sampled at its device's rate draws them, the same on every run.
 */
export function smoothStrokes(count: number, samples: number, seed = 42): StrokeItem[] {
  const rnd = random(seed);
  return Array.from({ length: count }, (_, i) => {
    const x0 = 40 + rnd() * 1000, y0 = 60 + rnd() * 700, period = 5 + rnd() * 5, amplitude = 6 + rnd() * 18;
    const points: number[] = [];
    for (let k = 0; k < samples; k++) {
      const x = x0 + 1.8 * k + 0.3 * amplitude * Math.cos(k / period);
      const y = y0 + amplitude * Math.sin(k / period);
      points.push(Math.round(x * 100) / 100, Math.round(y * 100) / 100, 0.5);
    }
    const xs = points.filter((_, j) => j % 3 === 0), ys = points.filter((_, j) => j % 3 === 1);
    const bbox: [number, number, number, number] = [Math.min(...xs), Math.min(...ys), Math.max(...xs), Math.max(...ys)];
    return { id: `st_smooth${seed}_${i}`, tool: "pen", color: "#0f172a", width: 2.5, layer: "base", bbox, points };
  });
}
