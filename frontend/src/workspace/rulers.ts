// The centimetre rulers' ticks: one centimetre is 40 board units, the scale starts at the page's
// top-left corner, and a track shows only what fits its length (plus a 12-pixel margin).

export const UNITS_PER_CM = 40;
const MAJOR_STEPS = [1, 2, 5, 10];
const MARGIN = 12;
export const MAX_TICKS = 401;

export interface Tick {
  /** Screen position along the track, in pixels. */
  pos: number;
  major: boolean;
  /** The whole number of centimetres, on major ticks. */
  label?: number;
}

/** The major and minor steps in centimetres at zoom `z`. */
export function tickSteps(z: number): { u: number; major: number; minor: number } {
  const u = UNITS_PER_CM * Math.max(0.1, z);
  const major = MAJOR_STEPS.find((c) => c * u >= 36) ?? 10;
  // Half the major step: half a centimetre when it is 1 cm, however wide a centimetre is.
  const minor = major / 2;
  return { u, major, minor };
}

/** The ticks of a track `length` pixels long, at zoom `z` and pan `p` (the page origin's pixel). */
export function rulerTicks(length: number, z: number, p: number): Tick[] {
  const { u, major, minor } = tickSteps(z);
  const first = Math.ceil((-MARGIN - p) / u / minor);
  const last = Math.floor((length + MARGIN - p) / u / minor);
  const ticks: Tick[] = [];
  for (let k = first; k <= last && ticks.length < MAX_TICKS; k++) {
    const cm = k * minor + 0; // never -0
    const pos = cm * u + p;
    const isMajor = Math.abs(cm / major - Math.round(cm / major)) < 1e-9;
    ticks.push(isMajor ? { pos, major: true, label: Math.round(cm) } : { pos, major: false });
  }
  return ticks;
}
