// Running a command from the quick search, as a teacher would with the keyboard.
import assert from "node:assert/strict";

export const SEARCH = "Tìm công cụ, lệnh nhanh… (Ctrl/Cmd+K)";

/** Ctrl+K, types `query`, checks that the first entry is `title`, and runs it with Enter. */
export async function runQuickCommand(page, query, title) {
  await page.keyboard.press("Control+K");
  await page.getByPlaceholder(SEARCH).fill(query);
  assert.equal(await page.getByRole("listbox").getByRole("option").first().locator(".qs-title").textContent(), title);
  await page.getByPlaceholder(SEARCH).press("Enter");
  await page.getByRole("listbox").waitFor({ state: "detached" });
}
