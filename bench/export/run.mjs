// Export benchmark: PDF export of 1280 × 820 pages of 100-sample pen strokes (one page of 10,000,
// twenty of 500) from the export action to the file written, against a cold draw of the same
// pages by the board's renderer in the same run; the renderer's peak resident memory meanwhile.
import { fileURLToPath } from "node:url";
import { launchPage } from "../board/cdp.mjs";
import { servePage } from "../board/pageServer.mjs";
import { peakMiB, renderers, resetPeak, residentMiB } from "../board/rendererMemory.mjs";
import { benchPdf } from "../import/benchPdf.mjs";

const CASES = [
  [1, 10_000],
  [20, 500],
];

const served = await servePage(fileURLToPath(new URL("vite.config.mjs", import.meta.url)));
const page = await launchPage({ width: 1440, height: 900 });
try {
  page.onError((message) => console.error("page error:", message));
  await page.goto(served.url);
  await page.waitFor(() => window.bench && document.querySelectorAll("canvas.board-canvas").length === 2);
  const call = (name, ...args) => page.evaluate((n, a) => window.bench[n](...a), name, args);
  const pids = renderers(page.pid);

  // Warm-up: the drawing and writing code compiled, the fonts read.
  const warm = await call("prepare", 1, 50);
  await call("coldDraw", warm);
  await call("exportPdf");

  console.log("export: PDF of 1280 × 820 pages of 100-sample pen strokes, headless chromium without GPU");
  for (const [pages, perPage] of CASES) {
    const id = await call("prepare", pages, perPage);
    resetPeak(pids);
    const draw = await call("coldDraw", id);
    const drawPeak = peakMiB(pids);
    const before = residentMiB(pids);
    resetPeak(pids);
    const pdf = await call("exportPdf");
    const exportPeak = peakMiB(pids);
    console.log(
      `  ${pages} × ${perPage} strokes: export to file written ${(pdf.ms / 1000).toFixed(2)} s (target <= 2 s), ${(pdf.bytes / 1024 / 1024).toFixed(1)} MiB; ` +
        `baseline a cold draw of the same pages by the board ${(draw / 1000).toFixed(2)} s, ratio ${(pdf.ms / draw).toFixed(2)}; ` +
        `renderer peak while exporting ${exportPeak.toFixed(0)} MiB (target <= 300 MiB; resident when the export starts ${before.toFixed(0)} MiB; while drawing ${drawPeak.toFixed(0)} MiB)`,
    );
  }

  // A lesson of 60 imported A4 pages: each page one stored picture.
  const imported = await page.evaluate((data) => window.bench.importPdf(data), (await benchPdf(page)).toString("base64"));
  const draw = await call("coldDraw", imported.lessonId);
  resetPeak(pids);
  const pdf = await call("exportPdf");
  console.log(
    `  ${imported.pages} imported PDF pages: export to file written ${(pdf.ms / 1000).toFixed(2)} s (target <= 2 s), ${(pdf.bytes / 1024 / 1024).toFixed(1)} MiB; ` +
      `baseline a cold draw of the same pages by the board ${(draw / 1000).toFixed(2)} s, ratio ${(pdf.ms / draw).toFixed(2)}; renderer peak while exporting ${peakMiB(pids).toFixed(0)} MiB`,
  );
} finally {
  await page.close();
  await served.close();
}
