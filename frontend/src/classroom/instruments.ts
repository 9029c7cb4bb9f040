// The instruments' geometry in board units: the shapes they stamp, their rotation step, and the
// tick marks they draw.
import { newId } from "../doc/ids";
import type { ShapeItem, StemTools } from "../doc/types";

type Ruler = NonNullable<StemTools["ruler"]>;
type Compass = NonNullable<StemTools["compass"]>;
type Axes = NonNullable<StemTools["axes2d"]>;

export const RULER_HEIGHT = 54;
export const COMPASS_MIN = 40;
export const COMPASS_MAX = 240;
export const ROTATE_STEP = 15;

export interface Pen {
  color: string;
  width: number;
}

/** The angle one step further round, in 0…359. */
export function rotated(angle: number): number {
  return (((angle + ROTATE_STEP) % 360) + 360) % 360;
}

export const clampRadius = (radius: number): number => Math.min(COMPASS_MAX, Math.max(COMPASS_MIN, Math.round(radius)));

/** The line along the ruler's top edge, from its corner, in the pen's colour and width. */
export function rulerLine(ruler: Ruler, pen: Pen): ShapeItem {
  const rad = (ruler.angle * Math.PI) / 180;
  const end = [ruler.x + Math.cos(rad) * ruler.length, ruler.y + Math.sin(rad) * ruler.length];
  return { id: newId("sh"), kind: "line", color: pen.color, width: pen.width, layer: "overlay", points: [ruler.x, ruler.y, ...end] };
}

export function compassCircle(compass: Compass, pen: Pen): ShapeItem {
  const { x, y, radius: r } = compass;
  return { id: newId("sh"), kind: "ellipse", color: pen.color, width: pen.width, layer: "overlay", points: [x - r, y - r, x + r, y + r] };
}

/** Ticks every 10 units along the ruler, every fifth one longer and numbered 1, 2, 3 … */
export function rulerTicks(length: number): { x: number; long: boolean; label: string | null }[] {
  const ticks = [];
  for (let k = 0; k * 10 <= length; k += 1) {
    const long = k % 5 === 0;
    ticks.push({ x: k * 10, long, label: long && k > 0 ? String(k / 5) : null });
  }
  return ticks;
}

/** The protractor's 19 ticks at 0°…180° from its left end, labelled at multiples of 30°. */
export function protractorTicks(): { degrees: number; long: boolean }[] {
  return Array.from({ length: 19 }, (_, k) => ({ degrees: k * 10, long: k % 3 === 0 }));
}

/** Grid lines of the axes frame, every `step` units, one of them through the centre. */
export function axesGrid(axes: Axes): { xs: number[]; ys: number[] } {
  const step = axes.step > 0 ? axes.step : 40;
  const along = (size: number) => {
    const centre = size / 2;
    const lines = [];
    for (let at = centre - Math.floor(centre / step) * step; at <= size; at += step) lines.push(at);
    return lines;
  };
  return { xs: along(axes.width), ys: along(axes.height) };
}
