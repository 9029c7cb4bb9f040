// Reading browser traces: main-thread time after marks the page set with performance.mark().

/**
 * Main-thread time after each mark "<prefix><round>" of a trace: every task on the mark's thread
 * from the mark to `windowMs` after it (or to the mark "<prefix><round>:end" when the page set
 * one), in milliseconds.
 */
export function tasksAfter(events, prefix, rounds, windowMs) {
  return Array.from({ length: rounds }, (_, round) => {
    const mark = events.find((e) => e.name === `${prefix}${round}`);
    if (!mark) throw new Error(`no mark ${prefix}${round} in the trace`);
    const endMark = events.find((e) => e.name === `${prefix}${round}:end`);
    const end = endMark ? endMark.ts : mark.ts + windowMs * 1000;
    return events
      .filter((e) => e.pid === mark.pid && e.tid === mark.tid && e.ph === "X" && e.name === "RunTask")
      .filter((t) => t.ts + t.dur > mark.ts && t.ts < end)
      .reduce((sum, t) => sum + (Math.min(t.ts + t.dur, end) - Math.max(t.ts, mark.ts)) / 1000, 0);
  });
}

/** The trace categories that record the main thread's tasks and the page's marks. */
export const TASK_CATEGORIES = ["toplevel", "devtools.timeline", "disabled-by-default-devtools.timeline", "blink.user_timing"];
