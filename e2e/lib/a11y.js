// Accessibility checks for the walks: axe-core over the page as it is shown, and helpers that
// drive and inspect the page by keyboard, for reduced motion and for zoom.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";

const axeSource = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

/** Impacts that fail a walk. */
const FAILING_IMPACTS = new Set(["serious", "critical"]);

/** Rules held whatever impact axe gives them. */
const ALWAYS_FAILING = new Set(["page-has-heading-one"]);

/** Rules axe leaves off by default that the walks apply: a control's name must hold the words it shows. */
const ALSO_RUN = ["label-content-name-mismatch"];

/**
 * Rules not applied, each with its reason. Keep this list short: a rule goes here only when its
 * finding is wrong for this application, never to hide a fault that can be mended.
 */
export const A11Y_EXCEPTIONS = {};

/** Waits until every finite animation on the page has finished, so that colours are settled. */
async function settle(page) {
  await page.evaluate(() =>
    Promise.all(
      document
        .getAnimations()
        .filter((a) => Number.isFinite(a.effect?.getComputedTiming().endTime ?? Infinity))
        .map((a) => a.finished.catch(() => undefined)),
    ),
  );
}

/**
 * Runs axe-core over the whole page as shown now and fails, naming `label`, each rule and the
 * elements, on any violation of impact "serious" or "critical" (or of a rule always held).
 */
export async function checkA11y(page, label) {
  await settle(page);
  if (!(await page.evaluate(() => typeof window.axe === "object"))) await page.evaluate(axeSource);
  const violations = await page.evaluate(
    ([extra, disabled]) =>
      window.axe
        .run(document, {
          resultTypes: ["violations"],
          rules: Object.fromEntries([...extra.map((id) => [id, { enabled: true }]), ...disabled.map((id) => [id, { enabled: false }])]),
        })
        .then((r) =>
          r.violations.map((v) => ({
            id: v.id,
            impact: v.impact,
            help: v.help,
            nodes: v.nodes.map((n) => `${n.target.join(" ")}: ${n.failureSummary.replace(/\s+/g, " ")}`),
          })),
        ),
    [ALSO_RUN, Object.keys(A11Y_EXCEPTIONS)],
  );
  const failing = violations.filter((v) => FAILING_IMPACTS.has(v.impact) || ALWAYS_FAILING.has(v.id));
  assert.deepEqual(
    failing.map((v) => `${v.id} (${v.impact}): ${v.help}\n    ${v.nodes.join("\n    ")}`),
    [],
    `accessibility of ${label}`,
  );
}

/**
 * What has the keyboard focus: its tag, its name (aria-label, label or words) and whether its
 * focus is visibly drawn (an outline or a box shadow) while on screen.
 */
export function focused(page) {
  return page.evaluate(() => {
    const el = document.activeElement;
    if (!el || el === document.body) return { tag: "body", visible: false, name: "" };
    const style = getComputedStyle(el);
    const ring =
      (style.outlineStyle !== "none" && parseFloat(style.outlineWidth) > 0) || (style.boxShadow !== "none" && style.boxShadow !== "");
    const r = el.getBoundingClientRect();
    const onScreen = r.width > 0 && r.height > 0 && r.bottom > 0 && r.right > 0 && r.top < innerHeight && r.left < innerWidth;
    return {
      tag: el.tagName.toLowerCase(),
      name: el.getAttribute("aria-label") ?? el.labels?.[0]?.textContent.trim() ?? el.textContent?.trim().slice(0, 60) ?? "",
      visible: ring && onScreen && el.matches(":focus-visible"),
    };
  });
}

/**
 * Presses `key` (Tab by default) until the focused element matches `selector` and, when given,
 * is named `name` (its aria-label or its words) or holds the words `text`, checking after each
 * press that the focus is visible. Fails after `limit` presses.
 */
export async function focusBy(page, { selector = "*", name, text }, { key = "Tab", limit = 150 } = {}) {
  const path = [];
  for (let i = 0; i < limit; i++) {
    await page.keyboard.press(key);
    const now = await focused(page);
    path.push(`<${now.tag}> ${now.name}`);
    assert.ok(now.visible, `focus on <${now.tag}> "${now.name}" is not visible, after ${path.join(" → ")}`);
    const found = await page.evaluate(
      ([sel, want, words]) => {
        const el = document.activeElement;
        const label = el?.getAttribute("aria-label") ?? el?.textContent?.trim();
        return !!el && el.matches(sel) && (want === null || label === want) && (words === null || el.textContent.includes(words));
      },
      [selector, name ?? null, text ?? null],
    );
    if (found) return;
  }
  assert.fail(`${selector} ${name ?? text ?? ""} was not reached with ${key} in ${limit} presses`);
}

/** What moves: the running animations, and every element whose animation or transition lasts longer than zero. */
export function movingElements(page) {
  return page.evaluate(() => {
    const moving = document.getAnimations().map((a) => `${a.constructor.name} on ${a.effect?.target?.getAttribute("class") ?? "?"}`);
    const seconds = (text) => Math.max(...text.split(",").map((s) => parseFloat(s) * (s.trim().endsWith("ms") ? 0.001 : 1)));
    for (const el of document.querySelectorAll("*")) {
      const style = getComputedStyle(el);
      const animated = style.animationName !== "none" && seconds(style.animationDuration) > 0.001;
      if (animated || seconds(style.transitionDuration) > 0.001) moving.push(`${el.tagName.toLowerCase()}.${el.getAttribute("class")}`);
    }
    return moving;
  });
}

/**
 * What cannot be seen whole: a page wider than the window, and each visible control (button,
 * field, select, tab) that, once scrolled into view, does not lie inside the window and every
 * clipping ancestor, or is not the element found at its own centre.
 */
export async function clippedControls(page) {
  // Behind an open modal dialog nothing can be used: only the dialog's controls count.
  const modal = page.locator("[role=dialog][aria-modal=true]");
  const scope = (await modal.count()) > 0 ? modal : page.locator("body");
  const controls = scope.locator("button, input, select, textarea, [role=tab], a[href]");
  const clipped = [];
  // Reading across a page wider than the window means scrolling sideways for every line.
  const widths = await page.evaluate(() => [document.documentElement.scrollWidth, innerWidth]);
  if (widths[0] > widths[1] + 1) clipped.push(`the page is ${widths[0]} pixels wide in a window of ${widths[1]}`);
  for (const control of await controls.all()) {
    if (!(await control.isVisible())) continue;
    await control.scrollIntoViewIfNeeded();
    const problem = await control.evaluate((el) => {
      const r = el.getBoundingClientRect();
      const inside = (box) => r.left >= box.left - 1 && r.top >= box.top - 1 && r.right <= box.right + 1 && r.bottom <= box.bottom + 1;
      if (!inside({ left: 0, top: 0, right: innerWidth, bottom: innerHeight })) return "outside the window";
      for (let p = el.parentElement; p && p !== document.body; p = p.parentElement) {
        const s = getComputedStyle(p);
        if (s.overflowX !== "visible" || s.overflowY !== "visible") {
          if (!inside(p.getBoundingClientRect())) return `cut by ${p.tagName.toLowerCase()}.${p.getAttribute("class")}`;
        }
      }
      const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      return hit && (hit === el || el.contains(hit) || hit.contains(el)) ? null : `covered by ${hit?.tagName.toLowerCase()}.${hit?.getAttribute("class")}`;
    });
    if (problem) clipped.push(`${await control.evaluate((el) => el.getAttribute("aria-label") ?? el.textContent.trim().slice(0, 40))}: ${problem}`);
  }
  return clipped;
}
