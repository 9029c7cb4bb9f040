// Geometry benchmark: a 500-object construction on a page that also carries bench/board's
// 10,000 strokes, dragged in headless chromium against `tavella --serve`; prints the figures and
// their ratios against a one-point construction on the same page, measured in the same run.
import { fileURLToPath } from "node:url";
import { launchPage } from "../board/cdp.mjs";
import { servePage } from "../board/pageServer.mjs";

const STROKES = 10_000;
const MOVES = 300;

const served = await servePage(fileURLToPath(new URL("vite.config.mjs", import.meta.url)));
const page = await launchPage({ width: 1440, height: 900 });

const ms = (v) => `${v.toFixed(2)} ms`;
try {
  page.onError((message) => console.error("page error:", message));
  await page.goto(served.url);
  await page.waitFor(() => window.bench && document.querySelectorAll("canvas.board-canvas").length === 2);
  const call = (name, ...args) => page.evaluate((n, a) => window.bench[n](...a), name, args);

  const full = await call("prepare", "full", STROKES);
  const onePoint = await call("prepare", "onePoint", STROKES);

  await call("open", onePoint);
  await call("drag", "P", 60); // warm-up: the first drag also compiles the code it runs
  const baseline = await call("drag", "P", MOVES);

  await call("open", full);
  await call("drag", "P", 60);
  const all = await call("drag", "P", MOVES);
  const lonely = await call("drag", "Q", MOVES);
  const evaluation = await call("evaluation", "full", 50);

  console.log(`geometry: a ${evaluation.objects}-object construction (${evaluation.defined} defined) over ${STROKES} strokes on one page, headless chromium without GPU`);
  console.log(`    one-point construction, drag per painted frame: p95 ${ms(baseline.p95)}, mean ${ms(baseline.mean)}`);
  console.log(
    `(a) dragging the point all objects depend on: p95 ${ms(all.p95)}, mean ${ms(all.mean)}; p95 / 16 ms = ${(all.p95 / 16).toFixed(2)} (target <= 1); ratio to one point ${(all.p95 / baseline.p95).toFixed(2)} (target <= 2)`,
  );
  console.log(`(b) dragging a point nothing depends on: p95 ${ms(lonely.p95)}, mean ${ms(lonely.mean)}; ratio to one point ${(lonely.p95 / baseline.p95).toFixed(2)} (target <= 1.2)`);
  const drags = [baseline, all, lonely];
  const sum = (key) => drags.reduce((n, d) => n + d[key], 0);
  // Jobs sent outside the drags show that the count sees the worker's work at all.
  const opened = (await call("inkJobs")) - sum("inkJobs");
  console.log(
    `(c) ink redrawn during the drags: ${sum("inkFills")} strokes filled on the page's canvases, ${sum("inkJobs")} ink sheets sent to the ink worker (${opened} sent to it while opening the lessons) (target 0 and 0)`,
  );
  console.log(`(d) evaluating the construction (median of 50 batches): ${ms(evaluation.ms)}; ratio to 0.5 ms = ${(evaluation.ms / 0.5).toFixed(2)} (target <= 1)`);
} finally {
  await page.close();
  await served.close();
}
