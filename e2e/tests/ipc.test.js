import assert from "node:assert/strict";
import { readdirSync, rmSync } from "node:fs";
import { test } from "node:test";
import { openApp } from "../lib/harness.js";

test("the served page loads and a command round-trips from the browser", async () => {
  const { app, page, pageErrors, close } = await openApp();
  try {
    await page.getByText("Tavella").first().waitFor();
    // The token leaves the address bar once the page has taken it.
    await page.waitForFunction(() => !location.hash.includes("k="));
    const reply = await page.evaluate(async (token) => {
      const res = await fetch("/ipc/lesson_new_id", {
        method: "POST",
        headers: { "content-type": "application/json", "x-tavella-token": token },
        body: "{}",
      });
      return { status: res.status, body: await res.json() };
    }, app.token);
    assert.equal(reply.status, 200);
    assert.match(reply.body, /^les_[0-9a-f]{20}$/);
    const refused = await page.evaluate(async () => (await fetch("/ipc/lesson_new_id", { method: "POST", body: "{}" })).status);
    assert.equal(refused, 401);
    assert.deepEqual(pageErrors, []);
  } finally {
    await close({ keepData: true });
  }
  // A clean stop leaves only the index (and the log of the page's start-up commands) behind:
  // no -wal/-shm companions.
  assert.deepEqual(readdirSync(app.dataDir).filter((name) => name !== "logs").sort(), ["index.sqlite"]);
  rmSync(app.xdgDataHome, { recursive: true, force: true });
});
