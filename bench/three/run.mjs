// 3D benchmark: a model of about 200,000 triangles in a frame on the real board, orbited by real
// mouse drags in headless chromium against `tavella --serve`; its frame times and its loading are
// printed against three.js's own minimal loop and OBJLoader.parse on the same mesh, measured in the
// same run; and the draw calls of a solid at rest.
import { fileURLToPath } from "node:url";
import { launchPage } from "../board/cdp.mjs";
import { servePage } from "../board/pageServer.mjs";

const TRIANGLES = 200_000;
const FRAMES = 120;

const served = await servePage(fileURLToPath(new URL("vite.config.mjs", import.meta.url)));
const page = await launchPage({ width: 1440, height: 900 });
const ms = (v) => `${v.toFixed(2)} ms`;
try {
  page.onError((message) => console.error("page error:", message));
  await page.goto(served.url);
  await page.waitFor(() => Boolean(window.bench && document.querySelector(".board")));
  const call = (name, ...args) => page.evaluate((n, a) => window.bench[n](...a), name, args);

  const { model, solid, bytes } = await call("prepare", TRIANGLES);
  const loading = await call("openModel", model);
  const baselineLoading = await call("baselineLoad");

  // Orbit: the mouse dragged across the frame, one step per frame, as long as the baseline's loop runs.
  const { x, y } = await call("frameCentre");
  await call("startFrames");
  await page.mouse("mousePressed", x - 150, y);
  for (let k = 0; k < FRAMES; k++) {
    await page.mouse("mouseMoved", x - 150 + (k % 60) * 5, y + Math.sin(k / 9) * 30);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => resolve())));
  }
  await page.mouse("mouseReleased", x, y);
  const orbit = await call("stopFrames");
  // The baseline runs with the pyramid shown at rest, so that no turning model shares its frames.
  const rest = await call("drawsAtRest", solid, 1000);
  const baseline = await call("baselineOrbit", FRAMES);

  console.log(`three: a ${TRIANGLES}-triangle OBJ (${(bytes / 1048576).toFixed(1)} MiB) in an 800 × 528 frame, headless chromium (SwiftShader, absolute times only indicative)`);
  console.log(`(a) orbiting: mean ${ms(orbit.mean)}, p95 ${ms(orbit.p95)} over ${orbit.frames} frames; three.js's own loop: mean ${ms(baseline.mean)}, p95 ${ms(baseline.p95)}; ratio mean ${(orbit.mean / baseline.mean).toFixed(2)}, p95 ${(orbit.p95 / baseline.p95).toFixed(2)} (target <= 1.15)`);
  console.log(`(b) loading, bytes to first frame: ${ms(loading.ms)}; OBJLoader.parse + one render: ${ms(baselineLoading)}; ratio ${(loading.ms / baselineLoading).toFixed(2)} (target <= 1.2); longest main-thread task ${ms(loading.longestTask)} (target <= 50 ms)`);
  console.log(`(c) a solid at rest: ${rest} draw calls in 1 s (target 0)`);
} finally {
  await page.close();
  await served.close();
}
