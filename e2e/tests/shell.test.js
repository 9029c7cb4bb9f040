import assert from "node:assert/strict";
import { test } from "node:test";
import { checkA11y } from "../lib/a11y.js";
import { openApp } from "../lib/harness.js";

const SEARCH = "Tìm công cụ, lệnh nhanh… (Ctrl/Cmd+K)";

/** Runs a quick-search entry found by typing `query` (without accents) and pressing Enter. */
async function runQuickCommand(page, query, expectedTitle) {
  await page.keyboard.press("Control+K");
  const field = page.getByPlaceholder(SEARCH);
  await field.fill(query);
  const first = page.getByRole("option").first();
  await first.waitFor();
  await checkA11y(page, "the quick search list");
  assert.equal(await first.locator(".qs-title").textContent(), expectedTitle);
  await field.press("Enter");
  await page.getByRole("listbox").waitFor({ state: "detached" });
}

test("the shell renders in Vietnamese, switches locale through the quick search and shows failures as toasts", async () => {
  const { page, pageErrors, close } = await openApp();
  try {
    // Vietnamese first: the document language and the home texts.
    await page.getByText("Sổ bảng trắng cho giáo viên Toán").waitFor();
    assert.equal(await page.evaluate(() => document.documentElement.lang), "vi");
    await page.getByRole("button", { name: "Trang chủ", exact: true }).waitFor();

    // With no lesson open only global entries are offered: tools are not.
    await page.getByPlaceholder(SEARCH).fill("but viet");
    assert.equal(await page.getByRole("option").count(), 0);
    await page.keyboard.press("Escape");

    // Typed without accents, the locale entry is found; running it switches everything to English.
    await runQuickCommand(page, "ngon ngu", "Đổi ngôn ngữ (Tiếng Việt / English)");
    await page.getByText("Whiteboard notebooks for math teachers").waitFor();
    await page.getByRole("button", { name: "Home", exact: true }).waitFor();
    assert.equal(await page.evaluate(() => document.documentElement.lang), "en");
    await checkA11y(page, "the home gallery in English");

    // The choice is kept across a reload. A wrong token makes every command fail at the core
    // (401): the start-up purge and library refresh each report it as an error toast.
    await page.evaluate(() => sessionStorage.setItem("tavella.token", "0".repeat(64)));
    await page.reload();
    const toast = page.getByRole("alert").filter({ hasText: "Không đọc hoặc ghi được tệp. Hãy thử lại." });
    await toast.first().waitFor();
    assert.equal(await page.evaluate(() => document.documentElement.lang), "en");
    await page.waitForFunction(() => document.querySelectorAll(".toast-error").length === 2);
    await checkA11y(page, "error toasts");
    await toast.first().getByRole("button", { name: "Đóng thông báo" }).click();
    await page.waitForFunction(() => document.querySelectorAll(".toast").length === 1);

    // And back to Vietnamese, typed with accents this time.
    await runQuickCommand(page, "ngôn ngữ", "Đổi ngôn ngữ (Tiếng Việt / English)");
    await page.getByText("Sổ bảng trắng cho giáo viên Toán").waitFor();
    assert.equal(await page.evaluate(() => document.documentElement.lang), "vi");
    assert.deepEqual(pageErrors, []);
  } finally {
    await close();
  }
});

test("inside the desktop window the page answers the close request by asking the shell to close", async () => {
  const { app, browser, close } = await openApp();
  try {
    const page = await browser.context.newPage();
    // Stand-in for the desktop shell's script-message handler, present before the page starts.
    await page.addInitScript(() => {
      window.__messages = [];
      window.webkit = { messageHandlers: { tavella: { postMessage: (m) => window.__messages.push(m) } } };
    });
    await page.goto(app.url);
    await page.getByText("Sổ bảng trắng cho giáo viên Toán").waitFor();
    await page.evaluate(() => window.dispatchEvent(new CustomEvent("app://flush-request")));
    await page.waitForFunction(() => window.__messages.length > 0);
    assert.deepEqual(await page.evaluate(() => window.__messages), ["close"]);
  } finally {
    await close();
  }
});
