// Feedback, updates and the crash notice against the maker's services, here the local HTTPS peer:
// feedback sent offline waits in its queue and goes once the service is back; the bell installs
// a signed update and refuses a tampered one; a forced update holds the app behind its dialog; a
// thrown front-end error shows in Settings, becomes a bug report and is cleared.
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { openApp } from "../lib/harness.js";
import { startServicePeer } from "../lib/servicePeer.js";
import { toast } from "../lib/screens.js";

/** A peer and the test executable pointed at it; `before` runs on the peer before the core starts. */
async function withServices(before, walk) {
  const peer = await startServicePeer();
  await before(peer);
  const ctx = await openApp({ testServer: peer.testServer });
  try {
    await ctx.page.getByText("Bắt đầu sổ mới").waitFor();
    await walk({ ...ctx, peer });
    assert.deepEqual(ctx.pageErrors, []);
  } finally {
    await ctx.close();
    await peer.close();
  }
}

test("feedback written offline waits in its queue and is sent once the service is back", () =>
  withServices(
    () => undefined,
    async ({ page, peer, checkA11y }) => {
      await page.getByRole("button", { name: "Gửi góp ý", exact: true }).click();
      const dialog = page.getByRole("dialog", { name: "Gửi góp ý & Báo lỗi (Beta)" });
      const field = dialog.getByRole("textbox", { name: "Nội dung góp ý" });
      const send = dialog.getByRole("button", { name: "Gửi phản hồi" });
      await field.fill("123456789");
      await dialog.getByText("Cần thêm ít nhất 1 ký tự để gửi.").waitFor();
      assert.ok(await send.isDisabled());
      await checkA11y("the feedback dialog");

      await field.fill("Bảng bị giật khi vẽ nhanh, gọi tôi 0912 345 678");
      await send.click();
      await dialog.getByText(/^\[INFO\] Không có kết nối mạng\./).waitFor();
      const queue = dialog.getByRole("region", { name: "Hàng đợi chờ gửi lại (1)" });
      await queue.getByText("Thử 1 lần").waitFor();
      await checkA11y("the feedback dialog with its offline queue");

      await peer.feedback("up");
      await queue.getByRole("button", { name: "Gửi lại tất cả" }).click();
      await toast(page, "Đã gửi thành công 1 phản hồi đang chờ.").waitFor();
      await queue.waitFor({ state: "detached" });
      const [body] = await peer.received();
      assert.equal(body.category, "bug");
      assert.match(body.message, /gọi tôi \[phone\]$/);
      assert.doesNotMatch(JSON.stringify(body), /0912/);
    },
  ));

test("the bell installs a signed update and refuses a tampered one", () =>
  withServices(
    (peer) => peer.publish("2.1.0"),
    async ({ page, peer, app, checkA11y }) => {
      // The silent check at start-up has found the update.
      const bell = page.getByRole("button", { name: "Bản mới v2.1.0" });
      await bell.click();
      const popover = page.getByRole("dialog", { name: "Thông báo & Cập nhật" });
      await popover.getByText("Đã xác thực chữ ký số Ed25519 & mã băm SHA-256").waitFor();
      await checkA11y("the update popover");
      await popover.getByRole("button", { name: "Tải và cài đặt v2.1.0" }).click();
      await toast(page, "Đã xác minh chữ ký số và mở bộ cài đặt").waitFor();
      await popover.waitFor({ state: "detached" });
      const [opened] = await peer.opened();
      assert.ok(opened.startsWith(join(app.dataDir, "updates")), opened);
      assert.equal(createHash("sha256").update(readFileSync(opened)).digest("hex"), peer.installerSha256);

      await peer.tamper();
      await bell.click();
      await popover.getByRole("button", { name: "Tải và cài đặt v2.1.0" }).click();
      await page.locator(".toast-error").filter({ hasText: "Tệp bộ cài tải về không khớp mã băm SHA-256 đã ký" }).waitFor();
      assert.equal((await peer.opened()).length, 1, "nothing more was handed to the opener");
    },
  ));

test("a forced update holds the app behind its dialog, which still backs the library up", () =>
  withServices(
    (peer) => peer.publish("2.1.0", "2.1.0"),
    async ({ page, checkA11y }) => {
      const dialog = page.getByRole("alertdialog", { name: "Cần cập nhật Tavella để tiếp tục" });
      await dialog.getByText(/^Phiên bản hiện tại \(v2\.0\.0-beta\.2\) cũ hơn phiên bản tối thiểu được hỗ trợ \(v2\.1\.0\)\./).waitFor();
      await checkA11y("the forced-update dialog");
      await page.keyboard.press("Escape");
      await page.mouse.click(5, 5);
      assert.ok(await dialog.isVisible(), "neither Escape nor the backdrop dismisses it");
      assert.equal(await dialog.getByRole("button", { name: "Đóng" }).count(), 0);

      const download = page.waitForEvent("download");
      await dialog.getByRole("button", { name: "Sao lưu dữ liệu (.tavellabackup)" }).click();
      assert.match((await download).suggestedFilename(), /^Tavella-\d{4}-\d{2}-\d{2}\.tavellabackup$/);
      await toast(page, "Đã sao lưu 0 sổ, 0 thư mục.").waitFor();
      assert.ok(await dialog.isVisible());
    },
  ));

test("a thrown front-end error shows in Settings, becomes a bug report, and is cleared", async () => {
  const peer = await startServicePeer();
  const { app, page, checkA11y, close } = await openApp({ env: peer.env });
  try {
    await page.getByText("Bắt đầu sổ mới").waitFor();
    await page.evaluate(() => setTimeout(() => {
      throw new Error("Lỗi thử của giao diện");
    }));
    const crashFile = join(app.dataDir, "logs", "last-crash.json");
    for (let i = 0; i < 50 && !existsSync(crashFile); i++) await page.waitForTimeout(100);

    await page.getByRole("button", { name: "Cài đặt", exact: true }).click();
    const settings = page.getByRole("dialog", { name: "Cài đặt" });
    const notice = settings.getByText(/^Phát hiện sự cố gần nhất \(frontend_error\): .*Lỗi thử của giao diện/);
    await notice.waitFor();
    await checkA11y("Settings with a crash notice");
    await settings.getByRole("button", { name: "Gửi báo cáo sự cố" }).click();
    const feedback = page.getByRole("dialog", { name: "Gửi góp ý & Báo lỗi (Beta)" });
    const message = await feedback.getByRole("textbox", { name: "Nội dung góp ý" }).inputValue();
    assert.match(message, /^Báo sự cố tự động \(frontend_error, v2\.0\.0-beta\.2\): .*Lỗi thử của giao diện/);
    assert.equal(await feedback.getByRole("button", { name: "Báo lỗi" }).getAttribute("aria-pressed"), "true");
    await checkA11y("the feedback dialog prefilled with a bug report");
    await feedback.getByRole("button", { name: "Đóng" }).click();

    await page.getByRole("button", { name: "Cài đặt", exact: true }).click();
    await settings.getByRole("button", { name: "Xoá dấu vết sự cố" }).click();
    await notice.waitFor({ state: "detached" });
    assert.equal(existsSync(crashFile), false);
  } finally {
    await close();
    await peer.close();
  }
});
