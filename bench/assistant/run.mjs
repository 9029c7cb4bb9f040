// Assistant benchmark: a twelve-action plan placed on a page of 10,000 strokes and 50 items against
// an empty page, and the selection picture of 300 strokes against the board's own redraw of them,
// in headless chromium against `tavella --serve`.
import { fileURLToPath } from "node:url";
import { launchPage } from "../board/cdp.mjs";
import { servePage } from "../board/pageServer.mjs";
import { TASK_CATEGORIES, tasksAfter } from "../board/trace.mjs";

const ROUNDS = 20;
const served = await servePage(fileURLToPath(new URL("vite.config.mjs", import.meta.url)));
const page = await launchPage({ width: 1440, height: 900 });
const ms = (v) => `${v.toFixed(2)} ms`;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

try {
  page.onError((message) => console.error("page error:", message));
  await page.goto(served.url);
  await page.waitFor(() => window.bench && document.querySelectorAll("canvas.board-canvas").length === 2);
  const call = (name, ...args) => page.evaluate((n, a) => window.bench[n](...a), name, args);

  const empty = await call("prepare", 0, false);
  const full = await call("prepare", 10_000, true);
  const few = await call("prepare", 300, false);

  await call("open", empty);
  await call("placePlan", 5);
  const onEmpty = await call("placePlan", ROUNDS);
  await call("open", full);
  await call("placePlan", 5);
  const onFull = await call("placePlan", ROUNDS);
  console.log("assistant: headless chromium without GPU");
  console.log(`(a) a 12-action plan, from the answer's arrival to the committed document, median of ${ROUNDS}:`);
  console.log(`    page of 10,000 strokes and 50 items ${ms(onFull.median)} (p95 ${ms(onFull.p95)}); baseline empty page ${ms(onEmpty.median)}; ratio ${(onFull.median / onEmpty.median).toFixed(2)} (target <= 1.2); median / 16 ms = ${(onFull.median / 16).toFixed(2)} (target <= 1)`);

  await call("open", few);
  const pictures = await page.trace(TASK_CATEGORIES, async () => {
    for (let i = 0; i < 6; i++) await call("picture", i, 300);
  });
  const redraws = await page.trace(TASK_CATEGORIES, async () => {
    for (let i = 0; i < 6; i++) await call("redraw", i);
  });
  // The first of each warms up the code it runs.
  const picture = median(tasksAfter(pictures.events, "picture:", 6, 0).slice(1));
  const redraw = median(tasksAfter(redraws.events, "redraw:", 6, 0).slice(1));
  console.log(`(b) the selection picture of 300 strokes, main-thread time: median ${ms(picture)}; budget 100 ms: ratio ${(picture / 100).toFixed(2)} (target <= 1); the board's own redraw of the same strokes ${ms(redraw)}`);
} finally {
  await page.close();
  await served.close();
}
