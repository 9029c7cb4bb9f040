// Measures how long the home gallery takes to paint its first lesson cards: when the page opens
// (load, start-up refresh, render) and when the teacher goes Home from an open lesson.
// Usage: node library.mjs <small XDG_DATA_HOME> <large XDG_DATA_HOME>
import { readFileSync } from "node:fs";
import { launchBrowser, startTavella } from "../e2e/lib/harness.js";

const RUNS = 7;

/**
 * Resolves to the page time (ms) at which the frame showing the first lesson card was painted:
 * the card's insertion is followed by the next animation frame, and a task posted from that
 * frame's callback runs once the frame's style, layout and paint are done.
 */
const firstCardPaintedAt = () =>
  new Promise((resolve) => {
    const painted = () =>
      requestAnimationFrame(() => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => resolve(performance.now());
        channel.port2.postMessage(null);
      });
    const seen = () => document.querySelector(".lesson-card");
    if (seen()) return painted();
    const observer = new MutationObserver(() => {
      if (!seen()) return;
      observer.disconnect();
      painted();
    });
    observer.observe(document, { childList: true, subtree: true });
  });

/**
 * Resolves to the page time (ms) at which the gallery first counts the whole library: the
 * all-lessons chip shows its count once every list of the start-up refresh is stored.
 */
const wholeLibraryShownAt = () =>
  new Promise((resolve) => {
    const counted = () => /\(\d+\)$/.test(document.querySelector(".folder-chips .chip")?.textContent ?? "");
    const observer = new MutationObserver(() => {
      if (!counted()) return;
      observer.disconnect();
      resolve(performance.now());
    });
    observer.observe(document, { childList: true, subtree: true, characterData: true });
  });

/**
 * Page times (ms from the navigation) of the steps of opening the page, from Resource Timing.
 * The first cards are painted from the front of the library_list reply, before all of it is in.
 */
const openSteps = async (painted) => {
  const counted = await window.__wholeLibrary;
  const entry = (end) => performance.getEntriesByType("resource").find((e) => e.name.endsWith(end));
  // A resource's entry is added a little after its body has been read.
  while (!entry("/ipc/library_list")) await new Promise((resolve) => setTimeout(resolve, 10));
  const script = entry(".js");
  const list = entry("/ipc/library_list");
  return {
    "front end loaded": script.responseEnd,
    "lists asked for": list.startTime,
    "core began its library_list answer": list.responseStart,
    "first card painted": painted,
    "library_list received": list.responseEnd,
    "whole library counted on the all-lessons chip": counted,
  };
};

async function measure(xdgDataHome) {
  const app = await startTavella({ xdgDataHome });
  const browser = await launchBrowser();
  const page = browser.context.pages()[0] ?? (await browser.context.newPage());
  const open = [];
  const steps = [];
  const home = [];
  // Page times start at the navigation, so the figure spans the request for the page, loading
  // the front end, the start-up library refresh and rendering the gallery.
  await page.addInitScript(`window.__firstCard = (${firstCardPaintedAt})(); window.__wholeLibrary = (${wholeLibraryShownAt})();`);
  try {
    for (let run = 0; run < RUNS; run++) {
      // Each run loads the page anew: going to the same address with its fragment would not.
      await page.goto("about:blank");
      await page.goto(app.url);
      const painted = await page.evaluate(() => window.__firstCard);
      open.push(painted);
      steps.push(await page.evaluate(`(${openSteps})(${painted})`));

      // Open a new lesson from the squared template, let its creation's refresh land, then time
      // the way back: from the click on the Home tab to the painted first card.
      await page.locator(".template-strip").getByRole("button", { name: "Ô vuông 5 mm", exact: true }).click();
      await page.getByTestId("board").waitFor();
      await page.waitForLoadState("networkidle");
      home.push(
        await page.evaluate(async (wait) => {
          const started = performance.now();
          const shown = new Function(`return (${wait})()`)();
          [...document.querySelectorAll(".tab-strip button")].find((b) => b.textContent === "Trang chủ").click();
          return (await shown) - started;
        }, firstCardPaintedAt.toString()),
      );
    }
  } finally {
    await browser.close();
    await app.stop();
  }
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const stepMedians = Object.fromEntries(Object.keys(steps[0]).map((k) => [k, median(steps.map((s) => s[k]))]));
  return { open: median(open), home: median(home), steps: stepMedians, runs: { open, home } };
}

const [small, large] = [await measure(process.argv[2]), await measure(process.argv[3])];
const line = (what, s, l) =>
  console.log(`${what}: median ${l.toFixed(0)} ms at 10,000 lessons, ${s.toFixed(0)} ms at 100 (ratio ${(l / s).toFixed(2)}; target < 300 ms)`);
line("opening the page: navigation to the first lesson card painted", small.open, large.open);
line("going Home from a lesson: click on the Home tab to the first lesson card painted", small.home, large.home);
console.log("opening the page, step by step (median ms from the navigation, 10,000 / 100 lessons):");
for (const [step, at] of Object.entries(large.steps)) console.log(`  ${step}: ${at.toFixed(0)} / ${small.steps[step].toFixed(0)}`);
const runs = (xs) => xs.map((x) => x.toFixed(0)).join(" ");
console.log(`runs at 10,000 (ms): open ${runs(large.runs.open)}; home ${runs(large.runs.home)}`);
console.log(`load average: ${readFileSync("/proc/loadavg", "utf8").trim()}`);
