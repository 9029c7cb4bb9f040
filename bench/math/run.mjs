// Math benchmark: builds the benchmark page, starts `tavella --serve`, serves the page with /ipc
// forwarded to the core, and prints the figures with their ratios.
import { createServer, request } from "node:http";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { extname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { startTavella } from "../../e2e/lib/harness.js";
import { launchPage } from "../board/cdp.mjs";

const here = fileURLToPath(new URL(".", import.meta.url));
const root = join(here, "../..");
const STROKES = 10_000;

const { build } = await import(pathToFileURL(join(root, "frontend/node_modules/vite/dist/node/index.js")).href);
const outDir = mkdtempSync(join(tmpdir(), "tavella-bench-math-"));
await build({ configFile: join(here, "vite.config.mjs"), build: { outDir } });

const app = await startTavella();
const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };
const server = createServer((req, res) => {
  if (req.url.startsWith("/ipc/")) {
    const headers = { ...req.headers, host: new URL(app.origin).host, "x-tavella-token": app.token };
    delete headers.origin;
    const forward = request(app.origin + req.url, { method: "POST", headers }, (reply) => {
      res.writeHead(reply.statusCode, reply.headers);
      reply.pipe(res);
    });
    req.pipe(forward);
    return;
  }
  const path = join(outDir, req.url === "/" ? "index.html" : req.url.split("?")[0]);
  let body;
  try {
    body = readFileSync(path);
  } catch {
    res.writeHead(404).end();
    return;
  }
  res.writeHead(200, { "content-type": types[extname(path)] ?? "application/octet-stream" });
  res.end(body);
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const page = await launchPage({ width: 1440, height: 900 });

const ms = (v) => `${v.toFixed(2)} ms`;
try {
  page.onError((message) => console.error("page error:", message));
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitFor(() => window.bench && document.querySelectorAll("canvas.board-canvas").length === 2);
  const call = (name, ...args) => page.evaluate((n, a) => window.bench[n](...a), name, args);

  await call("prepare", STROKES);
  await call("pan", "gr_full", 30); // warm-up
  const empty = await call("pan", "gr_empty", 120);
  const full = await call("pan", "gr_full", 120);
  await call("table", 20);
  const table = await call("table", 100);
  await call("evaluator", 2);
  const evaluator = await call("evaluator", 7);

  console.log(`math: graph frames over ${STROKES} strokes, headless chromium without GPU`);
  console.log(`(a) panning a frame of tan x, a degree-6 rational and sin x + x (2,001 samples): main-thread time per frame p95 ${ms(full.p95)}, mean ${ms(full.mean)}; empty frame p95 ${ms(empty.p95)}; ratio ${(full.p95 / empty.p95).toFixed(2)}; p95 / 16 ms = ${(full.p95 / 16).toFixed(2)} (target <= 1)`);
  console.log(`(b) variation table of the degree-6 rational as it is typed: p95 ${ms(table.table.p95)}, mean ${ms(table.table.mean)}; ratio to 2,001 plain evaluations (${ms(table.plain.mean)}) ${(table.table.mean / table.plain.mean).toFixed(1)}; p95 / 8 ms = ${(table.table.p95 / 8).toFixed(2)} (target <= 1)`);
  console.log(`(c) compiled evaluator over 10^6 points: ${ms(evaluator.compiled.mean)} against ${ms(evaluator.byHand.mean)} written by hand; ratio ${(evaluator.compiled.mean / evaluator.byHand.mean).toFixed(2)} (target <= 3)`);
} finally {
  await page.close();
  server.close();
  await app.stop({ remove: true });
  rmSync(outDir, { recursive: true, force: true });
}
