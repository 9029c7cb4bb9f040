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

/**
 * The main-thread tasks from the mark `markName` to the end of the task that sent the first
 * request to `path` after it (milliseconds each). `atOnce`: every task in that span from the mark
 * on; else only the tasks timers ran (work the page scheduled, such as an autosave's delay and
 * slices, not the change itself or the page's frames).
 */
export function tasksUntilRequest(events, markName, path, atOnce) {
  const mark = events.find((e) => e.name === markName);
  if (!mark) throw new Error(`no mark ${markName} in the trace`);
  const onMain = (e) => e.pid === mark.pid && e.tid === mark.tid;
  const tasks = events.filter((e) => onMain(e) && e.ph === "X" && e.name === "RunTask");
  const sent = events.find((e) => onMain(e) && e.name === "ResourceSendRequest" && e.ts > mark.ts && e.args?.data?.url?.endsWith(path));
  if (!sent) throw new Error(`no ${path} request after ${markName} in the trace`);
  const holding = (t, e) => t.ts <= e.ts && e.ts <= t.ts + t.dur;
  const until = tasks.find((t) => holding(t, sent));
  const timers = events.filter((e) => onMain(e) && e.name === "TimerFire");
  return tasks
    .filter((t) => t.ts + t.dur > mark.ts && t.ts <= until.ts)
    .filter((t) => atOnce || (t.ts > mark.ts && timers.some((f) => holding(t, f))))
    .map((t) => (Math.min(t.ts + t.dur, until.ts + until.dur) - Math.max(t.ts, mark.ts)) / 1000);
}
