// Days a trashed lesson has left before it is purged.

export const TRASH_DAYS = 30;
const DAY_MS = 86_400_000;

/** Whole days left, rounded up and never negative; 30 when the purge time is unknown. */
export function daysLeft(purgeAfterMs: number | null, nowMs: number): number {
  if (purgeAfterMs === null) return TRASH_DAYS;
  return Math.max(0, Math.ceil((purgeAfterMs - nowMs) / DAY_MS));
}
