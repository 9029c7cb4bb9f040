// Writes the printed-ink pictures the recognition tests read: dark text on a transparent
// background, in runs of [text, x, baseline, size]. Run in e2e/ (it uses that folder's
// playwright-core and the Debian Chromium):
//   node tools/handwriting-fixtures.mjs
import { writeFileSync } from "node:fs";
import { chromium } from "playwright-core";
import { CHROMIUM_ARGS } from "../lib/harness.js";

const pictures = {
  "ink-one-line.png": [420, 130, [["Hà Nội 2026", 30, 70, 40]]],
  "ink-two-lines.png": [420, 190, [["Bài toán", 30, 70, 40], ["x = 12", 30, 130, 40]]],
  // x² + 1 = 0 with a raised, smaller exponent.
  "formula-x-squared.png": [420, 140, [["x", 40, 90, 48], ["2", 72, 58, 28], ["+ 1 = 0", 110, 90, 48]]],
};

const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: CHROMIUM_ARGS });
const page = await browser.newPage();
for (const [name, [width, height, runs]] of Object.entries(pictures)) {
  const dataUrl = await page.evaluate(
    ([width, height, runs]) => {
      const canvas = document.createElement("canvas");
      canvas.width = width;
      canvas.height = height;
      const ctx = canvas.getContext("2d");
      ctx.fillStyle = "#000000";
      for (const [text, x, y, size] of runs) {
        ctx.font = `${size}px 'DejaVu Sans'`;
        ctx.fillText(text, x, y);
      }
      return canvas.toDataURL("image/png");
    },
    [width, height, runs],
  );
  writeFileSync(new URL("../../tests/fixtures/handwriting/" + name, import.meta.url), Buffer.from(dataUrl.split(",")[1], "base64"));
}
await browser.close();
