// The countdown timer's arithmetic: what it shows and how its buttons change the record. While it
// runs the record holds the wall-clock end, so it keeps counting across tab switches and reopening.
import type { ClassroomTimer } from "../doc/types";

export const PRESETS_SEC = [60, 180, 300, 600] as const;
export const TICK_MS = 250;
export const WARNING_SEC = 10;

export const isRunning = (timer: ClassroomTimer): boolean => timer.endsAtMs !== null;

/** Seconds left, possibly fractional, never below 0 while running. */
export function timeLeft(timer: ClassroomTimer, now: number): number {
  return timer.endsAtMs === null ? timer.remainingSec : Math.max(0, (timer.endsAtMs - now) / 1000);
}

/** mm:ss of the rounded time left, minutes at least two digits: 300 → "05:00". */
export function clockText(seconds: number): string {
  const whole = Math.round(Math.max(0, seconds));
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${pad(Math.floor(whole / 60))}:${pad(whole % 60)}`;
}

export function withPreset(timer: ClassroomTimer, seconds: number): ClassroomTimer {
  return { ...timer, initialSec: seconds, remainingSec: seconds, endsAtMs: null };
}

export const canStart = (timer: ClassroomTimer): boolean => !isRunning(timer) && timer.remainingSec > 0;

export function started(timer: ClassroomTimer, now: number): ClassroomTimer {
  return canStart(timer) ? { ...timer, endsAtMs: now + timer.remainingSec * 1000 } : timer;
}

export function paused(timer: ClassroomTimer, now: number): ClassroomTimer {
  return { ...timer, remainingSec: timeLeft(timer, now), endsAtMs: null };
}

export function reset(timer: ClassroomTimer): ClassroomTimer {
  return { ...timer, remainingSec: timer.initialSec, endsAtMs: null };
}

/** Closing hides the card and stops the clock where it is. */
export function closed(timer: ClassroomTimer, now: number): ClassroomTimer {
  return { ...paused(timer, now), visible: false };
}
