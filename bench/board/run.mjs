// Board benchmark: serves the benchmark page against `tavella --serve` (see pageServer.mjs) and
// prints the figures and ratios.
import { fileURLToPath } from "node:url";
import { launchPage } from "./cdp.mjs";
import { servePage } from "./pageServer.mjs";

const STROKES = 10_000;

const served = await servePage(fileURLToPath(new URL("vite.config.mjs", import.meta.url)));
const page = await launchPage({ width: 1440, height: 900 });

const ms = (v) => `${v.toFixed(2)} ms`;
try {
  page.onError((message) => console.error("page error:", message));
  await page.goto(served.url);
  await page.waitFor(() => window.bench && document.querySelectorAll("canvas.board-canvas").length === 2);
  const call = (name, ...args) => page.evaluate((n, a) => window.bench[n](...a), name, args);

  await call("wetFrames", 200); // warm-up: the first stroke also compiles the drawing code
  const emptyWet = await call("wetFrames", 200);
  const id = await call("prepare", STROKES);
  const open = [];
  for (let i = 0; i < 5; i++) open.push(await call("openToFirstPaint", id));
  const afterOpen = await call("autosaveAfterOpen", id);
  const writing = await call("writeWhileOpening", id);
  // The same stroke, as long, on an empty board: the wet pass grows with the stroke.
  await call("openEmpty");
  const emptyWriting = await call("writeWhileOpening", null, writing.inkMs);
  const fullWet = await call("wetFrames", 200);
  const pan = await call("dryPan", 60);
  const full = await call("dryFull", 20);
  const save = await call("autosave", 6);
  const firsts = open.map((o) => o.first).sort((a, b) => a - b);
  const completes = [...open].sort((a, b) => a.complete - b.complete);

  console.log(`board: ${STROKES} strokes on one page, headless chromium without GPU`);
  console.log(`(a) wet pass per frame, 200-sample stroke: empty board ${ms(emptyWet.mean)}, full board ${ms(fullWet.mean)}; ratio ${(fullWet.mean / emptyWet.mean).toFixed(2)} (target <= 1.2)`);
  console.log(`(b) dry redraw while panning (ink bitmap): p95 ${ms(pan.p95)}, mean ${ms(pan.mean)}; p95 / 16 ms = ${(pan.p95 / 16).toFixed(2)} (target <= 1)`);
  console.log(`    drawing every stroke again (new zoom level or board): ${ms(full.total.mean)} until done, its frames taking at most ${ms(full.frame.p95)} (p95); ratio to 16 ms = ${(full.frame.p95 / 16).toFixed(2)}`);
  console.log(`(c) lesson_open to first painted frame: median ${ms(firsts[2])}, worst ${ms(firsts[4])}; median / 400 ms = ${(firsts[2] / 400).toFixed(2)} (target <= 1)`);
  const fills = open.map((o) => o.complete - o.first).sort((a, b) => a - b);
  console.log(`    lesson_open to all ink painted: median ${ms(completes[2].complete)} over ${completes[2].frames} frames, worst ${ms(completes[4].complete)}; median / 1000 ms = ${(completes[2].complete / 1000).toFixed(2)}; after the first frame: median ${ms(fills[2])}`);
  console.log(`(d) autosave main-thread time: ${ms(save.later.mean)} mean, ${ms(save.later.p95)} worst after a change; ratio to 16 ms = ${(save.later.p95 / 16).toFixed(2)} (target <= 1)`);
  console.log(`    first autosave after opening, the ink still filling in: longest main-thread task ${ms(afterOpen)}; ratio to 16 ms = ${(afterOpen / 16).toFixed(2)}; a save asked for at once (leaving, switching) right after opening ${ms(save.first)}`);
  const longestTask = writing.longTasks[0];
  const longTasks = writing.longTasks.length === 0 ? "none" : writing.longTasks.map((t) => t.toFixed(0)).join(", ") + " ms";
  console.log(`(e) writing from the first painted frame until all ink is in (${ms(writing.inkMs)}, ${writing.count} frames; the same stroke on an empty board: ${emptyWriting.count} frames):`);
  const ratio = longestTask === undefined ? "< 1" : (longestTask / 50).toFixed(2);
  console.log(`    main-thread tasks of 50 ms or more: ${longTasks}; longest / 50 ms = ${ratio} (target <= 1); longest stretch without a task turn ${ms(writing.longestGap)}; on the empty board: ${emptyWriting.longTasks.length} such tasks, longest stretch ${ms(emptyWriting.longestGap)}`);
  console.log(`    frame time while writing (wet pass and whatever the frame draws, rasterised): p95 ${ms(writing.frames.p95)}, empty board ${ms(emptyWriting.frames.p95)}; ratio ${(writing.frames.p95 / emptyWriting.frames.p95).toFixed(2)} (target <= 1.5)`);
} finally {
  await page.close();
  await served.close();
}
