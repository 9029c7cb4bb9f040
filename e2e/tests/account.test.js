// Backup, full erase and restore as a teacher does them, on `tavella --serve`: a backup from the
// save-history popover that skips a lesson broken on disk, a level-2 erase through Settings, and
// a restore from the home gallery that brings the good lesson back with its stroke.
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import { openApp } from "../lib/harness.js";
import { waitSaved } from "../lib/lesson.js";
import { startServicePeer } from "../lib/servicePeer.js";
import { drawOneStroke, goHome, tab, toast } from "../lib/screens.js";

/** Quick-creates a lesson, names it and draws one stroke; resolves once it is saved. */
async function lessonWithStroke(page, title) {
  await page.getByRole("button", { name: /^Ô vuông 5 mm/ }).click();
  await tab(page, "Sổ Ô vuông 5 mm").waitFor();
  await page.locator(".title-field").fill(title);
  await tab(page, title).waitFor();
  await waitSaved(page);
  await drawOneStroke(page);
}

/** The lesson folder whose lesson.json carries `title`. */
function lessonDir(dataDir, title) {
  const root = join(dataDir, "lessons");
  const id = readdirSync(root).find((name) => readFileSync(join(root, name, "lesson.json"), "utf8").includes(title));
  return join(root, id);
}

test("a backup skips a broken lesson, a full erase leaves nothing, and the restore brings the good lesson back", async () => {
  // The peer only lends its private keyring: the erase counts and clears the stored keys.
  const peer = await startServicePeer();
  const { app, page, pageErrors, checkA11y, close } = await openApp({ env: peer.env });
  const scratch = mkdtempSync(join(tmpdir(), "tavella-backup-"));
  try {
    await page.getByText("Bắt đầu sổ mới").waitFor();
    await lessonWithStroke(page, "Hình học — tốt");
    await goHome(page);
    await lessonWithStroke(page, "Đại số — hỏng");
    await goHome(page);

    // The second lesson becomes unreadable on disk, its earlier revision too.
    const broken = lessonDir(app.dataDir, "Đại số — hỏng");
    for (const name of readdirSync(broken).filter((n) => n.startsWith("lesson"))) writeFileSync(join(broken, name), "{ không phải JSON");

    // Backup from the save-history popover of the good lesson.
    await page.locator("[data-lesson]").filter({ hasText: "Hình học — tốt" }).getByRole("button").first().click();
    await tab(page, "Hình học — tốt").waitFor();
    await page.locator(".save-status-text").click();
    const popover = page.getByRole("dialog", { name: "Lịch sử lưu & Khôi phục" });
    await popover.waitFor();
    await checkA11y("the save-history popover with the backup buttons");
    const download = page.waitForEvent("download");
    await popover.getByRole("button", { name: "Xuất gói sao lưu" }).click();
    const file = await download;
    assert.match(file.suggestedFilename(), /^Tavella-\d{4}-\d{2}-\d{2}\.tavellabackup$/);
    const backup = join(scratch, file.suggestedFilename());
    await file.saveAs(backup);
    const done = page.locator(".toast-error").filter({ hasText: "Đã sao lưu 1 sổ, bỏ qua 1 sổ hỏng." });
    await done.waitFor();

    // Level-2 erase through Settings.
    await page.getByRole("button", { name: "Cài đặt", exact: true }).click();
    const settings = page.getByRole("dialog", { name: "Cài đặt" });
    await settings.getByText(/^Đo lường cục bộ: /).waitFor();
    await checkA11y("the Settings dialog");
    await settings.getByRole("button", { name: "Xoá dữ liệu…" }).click();
    const erase = page.getByRole("dialog", { name: "Xoá dữ liệu" });
    await erase.getByText("Xoá 0 tên học sinh lưu trên máy. Sổ ghi chú giữ nguyên.").waitFor();
    await checkA11y("the erase dialog");
    await erase.getByRole("radio", { name: /Mức 2/ }).check();
    await erase.getByText(/^Xoá 2 sổ, 0 sổ trong thùng rác, 0 tên học sinh, 0 khoá AI, /).waitFor();
    const confirm = erase.getByRole("textbox", { name: "Gõ XOÁ để xác nhận" });
    const eraseAll = erase.getByRole("button", { name: "Xoá toàn bộ dữ liệu" });
    await confirm.fill("xoá");
    assert.ok(await eraseAll.isDisabled(), "lower case keeps the erase off");
    await confirm.fill(" XÓA ");
    await checkA11y("the erase dialog at level 2");
    await eraseAll.click();
    await erase.getByText("Đã xoá xong và kiểm lại: không còn dấu vết.").waitFor();
    await checkA11y("the erase result");
    await erase.getByRole("button", { name: "Đóng", exact: true }).last().click();
    await erase.waitFor({ state: "detached" });
    assert.equal(existsSync(join(app.dataDir, "lessons")), false, "no lesson folder is left");
    assert.equal(await page.locator(".tab-strip .tab-title").count(), 0, "every tab is closed");
    await page.locator("[data-lesson]").first().waitFor({ state: "detached" });

    // Restore from the home gallery.
    const chooser = page.waitForEvent("filechooser");
    await page.getByRole("button", { name: "Khôi phục bản sao lưu" }).click();
    await (await chooser).setFiles(backup);
    await toast(page, "Đã khôi phục 1 sổ (0 tài nguyên).").waitFor();
    await page.locator("[data-lesson]").filter({ hasText: "Hình học — tốt" }).waitFor();
    await checkA11y("the home gallery after a restore");
    const restored = JSON.parse(readFileSync(join(lessonDir(app.dataDir, "Hình học — tốt"), "lesson.json"), "utf8"));
    assert.equal(restored.pages[0].strokes.length, 1);
    assert.deepEqual(pageErrors, []);
  } finally {
    rmSync(scratch, { recursive: true, force: true });
    await close();
    await peer.close();
  }
});
