// Measures how long the home gallery takes to show its first lesson cards: when the page opens
// (load, start-up refresh, render) and when the teacher goes Home from an open lesson.
// Usage: node library.mjs <small XDG_DATA_HOME> <large XDG_DATA_HOME>
import { launchBrowser, startTavella } from "../e2e/lib/harness.js";

const RUNS = 3;

/** Resolves to the page time (ms) at which the first lesson card appeared. */
const firstCardAt = () =>
  new Promise((resolve) => {
    const seen = () => document.querySelector(".lesson-card");
    if (seen()) return resolve(performance.now());
    const observer = new MutationObserver(() => {
      if (!seen()) return;
      observer.disconnect();
      resolve(performance.now());
    });
    observer.observe(document, { childList: true, subtree: true });
  });

async function measure(xdgDataHome) {
  const app = await startTavella({ xdgDataHome });
  const browser = await launchBrowser();
  const page = browser.context.pages()[0] ?? (await browser.context.newPage());
  const open = [];
  const home = [];
  await page.addInitScript(`window.__firstCard = (${firstCardAt})();`);
  try {
    for (let run = 0; run < RUNS; run++) {
      await page.goto(app.url);
      open.push(await page.evaluate(() => window.__firstCard));

      // Open a new lesson, then time the way back to the gallery.
      await page.getByRole("button", { name: "Ô vuông 5 mm" }).click();
      await page.getByTestId("board").waitFor();
      home.push(
        await page.evaluate(async (wait) => {
          const started = performance.now();
          const shown = new Function(`return (${wait})()`)();
          [...document.querySelectorAll(".tab-strip button")].find((b) => b.textContent === "Trang chủ").click();
          return (await shown) - started;
        }, firstCardAt.toString()),
      );
    }
  } finally {
    await browser.close();
    await app.stop();
  }
  const median = (xs) => xs.sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  return { open: median(open), home: median(home) };
}

const [small, large] = [await measure(process.argv[2]), await measure(process.argv[3])];
const line = (what, s, l) =>
  console.log(`${what}: ${l.toFixed(0)} ms at 10,000 lessons, ${s.toFixed(0)} ms at 100 (ratio ${(l / s).toFixed(2)}; target < 300 ms)`);
line("home gallery on opening the page", small.open, large.open);
line("home gallery on going Home from a lesson", small.home, large.home);
