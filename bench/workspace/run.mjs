// Workspace benchmark: serves the benchmark page against `tavella --serve` (see
// ../board/pageServer.mjs) and prints the figures with their same-run baselines.
import { fileURLToPath } from "node:url";
import { launchPage } from "../board/cdp.mjs";
import { servePage } from "../board/pageServer.mjs";
import { TASK_CATEGORIES, tasksAfter } from "../board/trace.mjs";

const served = await servePage(fileURLToPath(new URL("vite.config.mjs", import.meta.url)));
const page = await launchPage({ width: 1440, height: 900 });

const ms = (v) => `${v.toFixed(2)} ms`;
const ratio = (a, b) => (a / b).toFixed(2);
const mib = (bytes) => `${(bytes / 2 ** 20).toFixed(1)} MiB`;

const mean = (xs) => xs.reduce((a, b) => a + b, 0) / xs.length;

try {
  page.onError((message) => console.error("page error:", message));
  await page.goto(served.url);
  await page.waitFor(() => window.bench !== undefined);
  const call = (name, ...args) => page.evaluate((n, a) => window.bench[n](...a), name, args);

  // (a) Paging while presenting: a full lesson, and the same pages empty; a second between changes.
  const IDLE_MS = 1000;
  const full = await call("prepare", 30, 2000);
  const empty = await call("prepare", 30, 0);
  await call("open", empty.id);
  const emptyPaging = await call("presentPaging", IDLE_MS);
  await call("open", full.id);
  const fullPaging = await call("presentPaging", IDLE_MS);
  console.log(`workspace: headless chromium without GPU`);
  console.log(`(a) presentation page change, key event to the first frame showing the whole new page, ${fullPaging.count} changes one page forward or back, ${IDLE_MS} ms apart:`);
  console.log(`    30 pages of 2,000 strokes (${mib(full.bytes)}): p95 ${ms(fullPaging.p95)}, mean ${ms(fullPaging.mean)}, worst ${ms(fullPaging.max)}; baseline empty pages p95 ${ms(emptyPaging.p95)}; ratio ${ratio(fullPaging.p95, emptyPaging.p95)}`);
  console.log(`    budget two 60 Hz frames (33 ms): p95 / 33 ms = ${ratio(fullPaging.p95, 33)} (target <= 1)`);
  console.log(`    "first-page" from the last page: ${ms(fullPaging.first)} (empty pages ${ms(emptyPaging.first)}); budget 400 ms: ratio ${ratio(fullPaging.first, 400)} (target <= 1)`);

  // (b) The command ring over a full board and an empty one.
  const big = await call("prepare", 1, 10_000);
  const blank = await call("prepare", 1, 0);
  await call("open", blank.id);
  await call("ringOpen", 10); // warm-up
  const ringEmpty = await call("ringOpen", 40);
  await call("open", big.id);
  const ringFull = await call("ringOpen", 40);
  console.log(`(b) the command ring on a 10,000-stroke board, Q pressed right after a frame:`);
  console.log(`    main-thread work until it is laid out: p95 ${ms(ringFull.work.p95)}, mean ${ms(ringFull.work.mean)}; baseline empty board p95 ${ms(ringEmpty.work.p95)}; ratio ${ratio(ringFull.work.p95, ringEmpty.work.p95)} (target <= 1.1)`);
  console.log(`    until the frame that paints it is painted, the idle wait for that frame's start left out: p95 ${ms(ringFull.painted.p95)} (empty board ${ms(ringEmpty.painted.p95)}); budget 16 ms: ratio ${ratio(ringFull.painted.p95, 16)} (target <= 1)`);
  console.log(`    the same with the wait for the display's frame in it: p95 ${ms(ringFull.withWait.p95)} (empty board ${ms(ringEmpty.withWait.p95)})`);
  console.log(`    strokes redrawn while the ring opened and closed: ${ringFull.inkFills} (target 0)`);

  // (c) One committed stroke on a 200-page lesson, outline and rulers shown against hidden.
  const ROUNDS = 4;
  const WINDOW_MS = 400;
  const long = await call("prepare", 200, 100);
  await call("open", long.id);
  // Each round's marks are named afresh in each trace; a warm-up stroke goes first, untraced.
  const strokeTimes = async (shown) => {
    await call("chrome", shown);
    await call("commitStroke", ROUNDS);
    const traced = await page.trace(TASK_CATEGORIES, async () => {
      for (let i = 0; i < ROUNDS; i++) await call("commitStroke", i);
    });
    return tasksAfter(traced.events, "stroke:", ROUNDS, WINDOW_MS);
  };
  // Alternated, so that what the page does after opening weighs on both alike.
  const hidden = [];
  const shownTimes = [];
  for (let k = 0; k < 3; k++) {
    hidden.push(...(await strokeTimes(false)));
    shownTimes.push(...(await strokeTimes(true)));
  }
  console.log(`(c) one committed stroke on a 200-page lesson (${mib(long.bytes)}), main-thread time in the ${WINDOW_MS} ms after it, mean of ${hidden.length} each, alternating:`);
  console.log(`    outline and rulers shown ${ms(mean(shownTimes))}; baseline both hidden ${ms(mean(hidden))}; ratio ${ratio(mean(shownTimes), mean(hidden))} (target <= 1.2)`);
} finally {
  await page.close();
  await served.close();
}
