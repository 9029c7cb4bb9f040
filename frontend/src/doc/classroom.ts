// The classroom records of a document (timer, picker, instruments): their defaults, and the
// normalisation on load that gives every missing or non-finite field its default, so that a
// hand-edited or truncated record never shows NaN or a timer that cannot be started.
import type { ClassroomPicker, ClassroomTimer, StemTools } from "./types";

type Instruments = { [K in keyof StemTools]: NonNullable<StemTools[K]> };

export const DEFAULT_TIMER: Readonly<ClassroomTimer> = { visible: false, x: 40, y: 40, initialSec: 300, remainingSec: 300, endsAtMs: null };
export const DEFAULT_PICKER: Readonly<ClassroomPicker> = { visible: false, x: 40, y: 160 };

/** The record an instrument gets when it is shown. */
export const INSTRUMENT_DEFAULTS: Readonly<Instruments> = {
  ruler: { x: 160, y: 420, angle: 0, length: 480 },
  protractor: { x: 520, y: 360, angle: 0, radius: 150 },
  compass: { x: 640, y: 300, radius: 120, angle: 0 },
  axes2d: { x: 200, y: 120, width: 520, height: 360, step: 40 },
};

export function emptyStemTools(): StemTools {
  return { ruler: null, protractor: null, compass: null, axes2d: null };
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

const finite = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);

/**
 * The record laid over its defaults: a field keeps its loaded value only when it has the
 * default's type (a finite number for numbers); unknown fields are kept.
 */
function overDefaults<T extends object>(defaults: Readonly<T>, raw: unknown): T {
  const out: Record<string, unknown> = isObject(raw) ? { ...raw } : {};
  for (const [key, fallback] of Object.entries(defaults)) {
    const value = out[key];
    const ok = typeof fallback === "number" ? finite(value) : typeof fallback === "boolean" ? typeof value === "boolean" : false;
    if (!ok) out[key] = fallback;
  }
  return out as T;
}

export function normaliseTimer(raw: unknown): ClassroomTimer {
  const timer = overDefaults<ClassroomTimer>(DEFAULT_TIMER, raw);
  const ends = isObject(raw) ? raw.endsAtMs : null;
  return { ...timer, endsAtMs: finite(ends) ? ends : null };
}

export function normalisePicker(raw: unknown): ClassroomPicker {
  return overDefaults<ClassroomPicker>(DEFAULT_PICKER, raw);
}

/** Each instrument: null (hidden) unless it is an object, whose fields are then completed. */
export function normaliseStemTools(raw: unknown): StemTools {
  const tools: Record<string, unknown> = isObject(raw) ? { ...raw } : {};
  for (const key of Object.keys(INSTRUMENT_DEFAULTS) as (keyof Instruments)[]) {
    tools[key] = isObject(tools[key]) ? overDefaults<object>(INSTRUMENT_DEFAULTS[key], tools[key]) : null;
  }
  return tools as unknown as StemTools;
}
