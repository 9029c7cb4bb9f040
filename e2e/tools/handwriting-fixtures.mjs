// Writes the printed-ink pictures the recognition tests read: dark text on
// a transparent background, one and two lines. Run in e2e/ (it uses that
// folder's playwright-core and the Debian Chromium):
//   node tools/handwriting-fixtures.mjs
import { writeFileSync } from "node:fs";
import { chromium } from "playwright-core";
import { CHROMIUM_ARGS } from "../lib/harness.js";

const pictures = {
  "ink-one-line.png": ["Hà Nội 2026"],
  "ink-two-lines.png": ["Bài toán", "x = 12"],
};

const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: CHROMIUM_ARGS });
const page = await browser.newPage();
for (const [name, lines] of Object.entries(pictures)) {
  const dataUrl = await page.evaluate((lines) => {
    const canvas = document.createElement("canvas");
    canvas.width = 420;
    canvas.height = 70 + 60 * lines.length;
    const ctx = canvas.getContext("2d");
    ctx.fillStyle = "#000000";
    ctx.font = "40px 'DejaVu Sans'";
    lines.forEach((line, i) => ctx.fillText(line, 30, 70 + 60 * i));
    return canvas.toDataURL("image/png");
  }, lines);
  writeFileSync(new URL("../../tests/fixtures/handwriting/" + name, import.meta.url), Buffer.from(dataUrl.split(",")[1], "base64"));
}
await browser.close();
