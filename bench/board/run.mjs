// Board benchmark: serves the benchmark page against `tavella --serve` (see pageServer.mjs) and
// prints the figures and ratios.
import { fileURLToPath } from "node:url";
import { launchPage } from "./cdp.mjs";
import { servePage } from "./pageServer.mjs";
import { tasksUntilRequest } from "./trace.mjs";

const STROKES = 10_000;

const served = await servePage(fileURLToPath(new URL("vite.config.mjs", import.meta.url)));
const page = await launchPage({ width: 1440, height: 900 });

const ms = (v) => `${v.toFixed(2)} ms`;
const ratio = (a, b) => (a / b).toFixed(2);
const statsOf = (xs) => {
  const sorted = [...xs].sort((a, b) => a - b);
  return { mean: xs.reduce((a, b) => a + b, 0) / xs.length, max: sorted.at(-1) };
};

try {
  page.onError((message) => console.error("page error:", message));
  await page.goto(served.url);
  await page.waitFor(() => window.bench && document.querySelectorAll("canvas.board-canvas").length === 2);
  const call = (name, ...args) => page.evaluate((n, a) => window.bench[n](...a), name, args);

  await call("wetFrames", 200); // warm-up: the first stroke also compiles the drawing code
  const emptyWet = await call("wetFrames", 200);
  const id = await call("prepare", STROKES);
  const open = [];
  // The floor first: once a lesson is shown, the page prepares its first save in idle time.
  const openFloor = [];
  for (let i = 0; i < 5; i++) openFloor.push(await call("openFloor", id));
  for (let i = 0; i < 5; i++) open.push(await call("openToFirstPaint", id));
  const afterOpen = await call("autosaveAfterOpen", id);
  const writing = await call("writeWhileOpening", id);
  // The same stroke, as long, on an empty board: the wet pass grows with the stroke.
  await call("openEmpty");
  const emptyWriting = await call("writeWhileOpening", null, writing.inkMs);
  // Back to the full board, all its ink painted, for the figures below.
  await call("openToFirstPaint", id);
  const fullWet = await call("wetFrames", 200);
  const pan = await call("dryPan", 60);
  const full = await call("dryFull", 20);
  const ROUNDS = 6;
  const traced = await page.trace(["toplevel", "devtools.timeline", "disabled-by-default-devtools.timeline", "blink.user_timing"], () => call("autosave", ROUNDS));
  const urgent = tasksUntilRequest(traced.events, "save:0", "/ipc/lesson_save", true);
  const slices = Array.from({ length: ROUNDS - 1 }, (_, i) => tasksUntilRequest(traced.events, `save:${i + 1}`, "/ipc/lesson_save", false));
  const totals = statsOf(slices.map((s) => s.reduce((a, b) => a + b, 0)));
  const longest = Math.max(...slices.flat());
  const stringify = traced.result;
  const floorMedian = openFloor.sort((a, b) => a - b)[2];
  const firsts = open.map((o) => o.first).sort((a, b) => a - b);
  const completes = [...open].sort((a, b) => a.complete - b.complete);

  const isolated = await page.evaluate(() => globalThis.crossOriginIsolated);
  console.log(`board: ${STROKES} strokes on one page, headless chromium without GPU, page clock ${isolated ? "in microseconds" : "rounded to 0.1 ms"}`);
  console.log(`(a) wet pass per frame, 200-sample stroke: full board ${ms(fullWet.mean)}; baseline empty board ${ms(emptyWet.mean)}; ratio ${ratio(fullWet.mean, emptyWet.mean)} (target <= 1.2)`);
  console.log(`(b) dry redraw while panning (ink bitmap): p95 ${ms(pan.p95)}, mean ${ms(pan.mean)}; budget 16 ms per frame: p95 / 16 ms = ${ratio(pan.p95, 16)} (target <= 1)`);
  console.log(`    drawing every stroke again (new zoom level or board): ${ms(full.total.mean)} until done, its frames taking at most ${ms(full.frame.p95)} (p95); budget 16 ms per frame: ratio ${ratio(full.frame.p95, 16)}`);
  console.log(`(c) lesson_open to first painted frame: median ${ms(firsts[2])}, worst ${ms(firsts[4])}; baseline the reply fetched and parsed without a board ${ms(floorMedian)} (median), ratio ${ratio(firsts[2], floorMedian)}; budget 400 ms: median / 400 ms = ${ratio(firsts[2], 400)} (target <= 1)`);
  const fills = open.map((o) => o.complete - o.first).sort((a, b) => a - b);
  console.log(`    lesson_open to all ink painted: median ${ms(completes[2].complete)} over ${completes[2].frames} frames, worst ${ms(completes[4].complete)}; budget 1000 ms: median / 1000 ms = ${ratio(completes[2].complete, 1000)}; after the first frame: median ${ms(fills[2])}`);
  console.log(`(d) autosave after one new stroke, main-thread time from the change to the request leaving: ${ms(totals.mean)} in all (mean of ${ROUNDS - 1}, worst ${ms(totals.max)}), over ${slices.map((s) => s.length).join("/")} tasks; baseline JSON.stringify of the document ${ms(stringify.mean)}, ratio ${ratio(totals.mean, stringify.mean)}`);
  console.log(`    longest autosave task ${ms(longest)}; budget 16 ms per frame: ratio ${ratio(longest, 16)} (target <= 1)`);
  console.log(`    first autosave after opening, the ink still filling in: longest main-thread task ${ms(afterOpen)}; ratio to 16 ms = ${(afterOpen / 16).toFixed(2)}; a save asked for at once (leaving, switching) ${ms(urgent.reduce((a, b) => a + b, 0))} of main-thread time over ${urgent.length} tasks, the longest ${ms(Math.max(...urgent))}`);
  const longestTask = writing.longTasks[0];
  const longTasks = writing.longTasks.length === 0 ? "none" : writing.longTasks.map((t) => t.toFixed(0)).join(", ") + " ms";
  console.log(`(e) writing from the first painted frame until all ink is in (${ms(writing.inkMs)}, ${writing.count} frames; the same stroke on an empty board: ${emptyWriting.count} frames):`);
  const longestRatio = longestTask === undefined ? "< 1" : ratio(longestTask, 50);
  console.log(`    main-thread tasks of 50 ms or more: ${longTasks}; budget 50 ms per task: longest / 50 ms = ${longestRatio} (target <= 1); longest stretch without a task turn ${ms(writing.longestGap)}; on the empty board: ${emptyWriting.longTasks.length} such tasks, longest stretch ${ms(emptyWriting.longestGap)}`);
  console.log(`    frame time while writing (wet pass and whatever the frame draws, rasterised): p95 ${ms(writing.frames.p95)}; baseline the empty board ${ms(emptyWriting.frames.p95)}; ratio ${ratio(writing.frames.p95, emptyWriting.frames.p95)} (target <= 1.5)`);
} finally {
  await page.close();
  await served.close();
}
