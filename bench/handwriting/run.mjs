// Handwriting benchmark in headless chromium against `tavella --serve`: "beautify" on a lassoed
// three-line sample, main-thread time from the action to the recognition request leaving, and the
// time to the recognised item painted.
import { fileURLToPath } from "node:url";
import { launchPage } from "../board/cdp.mjs";
import { servePage } from "../board/pageServer.mjs";
import { TASK_CATEGORIES, tasksUntilRequest } from "../board/trace.mjs";

const ROUNDS = 20;
const served = await servePage(fileURLToPath(new URL("vite.config.mjs", import.meta.url)));
const page = await launchPage({ width: 1440, height: 900 });
const percentile = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(p * xs.length))];

try {
  page.onError((message) => console.error("page error:", message));
  await page.goto(served.url);
  await page.waitFor(() => window.bench && document.querySelectorAll("canvas.board-canvas").length === 2);
  const call = (name, ...args) => page.evaluate((n, a) => window.bench[n](...a), name, args);
  const box = await call("open");

  // A lasso loop just inside the board's edges takes every stroke.
  const lasso = async () => {
    const [l, t, r, b] = [box.left + 4, box.top + 4, box.left + box.width - 4, box.top + box.height - 4];
    const loop = [[l, t], [r, t], [r, b], [l, b], [l, t + 2]];
    await page.mouse("mousePressed", ...loop[0]);
    for (const [x, y] of loop.slice(1)) {
      for (let k = 1; k <= 10; k++) await page.mouse("mouseMoved", x, y);
    }
    await page.mouse("mouseReleased", ...loop.at(-1));
    if ((await call("selected")) === 0) throw new Error("the lasso selected nothing");
  };

  const painted = [];
  const traced = await page.trace(TASK_CATEGORIES, async () => {
    for (let i = 0; i < ROUNDS; i++) {
      await lasso();
      painted.push(await call("beautify", i));
    }
  });
  // The first round warms up the code and the engine.
  const leaving = Array.from({ length: ROUNDS }, (_, i) =>
    tasksUntilRequest(traced.events, `beautify:${i}`, "/ipc/hw_recognize", true).reduce((a, b) => a + b, 0),
  ).slice(1);
  const shown = painted.slice(1);
  console.log("handwriting: headless chromium without GPU, the three-line sample lassoed");
  console.log(`main-thread time from "beautify" to the request leaving: p50 ${percentile(leaving, 0.5).toFixed(2)} ms, max ${Math.max(...leaving).toFixed(2)} ms; budget 16 ms (target max <= 16)`);
  console.log(`to the recognised item painted: p50 ${percentile(shown, 0.5).toFixed(0)} ms, p95 ${percentile(shown, 0.95).toFixed(0)} ms; budget 250 ms (target p95 <= 250)`);
} finally {
  await page.close();
  await served.close();
}
