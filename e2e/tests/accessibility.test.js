// A teacher without a mouse, one with less motion, and one reading at 200 % zoom.
import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { checkA11y, clippedControls, focusBy, focused, movingElements } from "../lib/a11y.js";
import { openApp } from "../lib/harness.js";
import { waitSaved } from "../lib/lesson.js";
import { tab } from "../lib/screens.js";

const NAME = "Ôn tập bàn phím";
const RENAMED = "Ôn tập Pytago";
const TEXT = "Định lý Pytago: a² + b² = c² trong tam giác vuông";

const focusedName = async (page) => (await focused(page)).name;

/** Waits until the focus is on the level-one heading `title`: where a new screen puts a lost focus. */
const focusOnHeading = (page, title) =>
  page.waitForFunction((text) => document.activeElement?.matches("h1") && document.activeElement.textContent === text, title);

async function homeLoaded(page) {
  await page.getByText("Bắt đầu sổ mới").waitFor();
  await page.getByText("Đang tải thư viện sổ…").waitFor({ state: "detached" });
}

// Every step below is a key press: locators only wait and read.
test("a lesson is created, written in, renamed, pinned, closed and opened again with the keyboard alone", async () => {
  const { app, page, pageErrors, close } = await openApp();
  try {
    await homeLoaded(page);
    await checkA11y(page, "the home gallery");

    // Escape closes the dialog and gives the focus back to the button that opened it.
    await focusBy(page, { selector: "button", name: "Chọn bìa và mẫu giấy" });
    await page.keyboard.press("Enter");
    const dialog = page.getByRole("dialog", { name: "Tạo sổ mới" });
    await dialog.waitFor();
    assert.equal(await page.evaluate(() => document.activeElement.name), "lesson-name");
    await checkA11y(page, "the new-lesson dialog");
    // Tab goes round inside the dialog: the close button first, "Tạo sổ" last.
    for (const [key, name] of [["Shift+Tab", "Đóng"], ["Shift+Tab", "Tạo sổ"], ["Tab", "Đóng"], ["Tab", "Tên sổ"]]) {
      await page.keyboard.press(key);
      assert.equal(await focusedName(page), name);
      assert.ok((await focused(page)).visible, `the focus on ${name} is visible`);
    }
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    assert.equal(await focusedName(page), "Chọn bìa và mẫu giấy");
    assert.ok((await focused(page)).visible);

    // Created from the dialog, the lesson opens at once.
    await page.keyboard.press("Enter");
    await dialog.waitFor();
    await page.keyboard.type(NAME);
    await page.keyboard.press("Enter");
    await tab(page, NAME).waitFor();
    await page.getByTestId("board").waitFor();
    await focusOnHeading(page, NAME);
    await waitSaved(page);
    await checkA11y(page, "the board of a new lesson");

    // The ribbon's tabs: one stop for the row, arrows move between them.
    await focusBy(page, { selector: "[role=tab]", name: "Vẽ" });
    await page.keyboard.press("Home");
    assert.equal(await focusedName(page), "Trang đầu");
    assert.equal(await page.getByRole("tab", { name: "Trang đầu" }).getAttribute("aria-selected"), "true");
    await page.keyboard.press("ArrowLeft");
    assert.equal(await focusedName(page), "Xem");
    await page.keyboard.press("ArrowRight");
    assert.equal(await focusedName(page), "Trang đầu");
    await checkA11y(page, "the ribbon's Trang đầu tab");

    // The text tool, then Enter on the board places a text box in the middle of the view.
    await focusBy(page, { selector: "button", name: "Ô văn bản" });
    await page.keyboard.press("Enter");
    assert.equal(await page.getByRole("button", { name: "Ô văn bản" }).getAttribute("aria-pressed"), "true");
    await focusBy(page, { selector: "[data-testid=board]" });
    await page.keyboard.press("Enter");
    const box = page.locator(".text-box textarea:focus");
    await box.waitFor();
    await page.keyboard.type(TEXT);
    assert.equal(await box.getAttribute("aria-label"), "Ô chữ: Định lý Pytago: a² + b²…");
    await waitSaved(page);
    await checkA11y(page, "the board with a text box");

    // Renamed in the title field, pinned with its toggle, reached backwards from the board.
    await focusBy(page, { selector: ".title-field" }, { key: "Shift+Tab" });
    await page.keyboard.press("Control+A");
    await page.keyboard.type(RENAMED);
    await tab(page, RENAMED).waitFor();
    await page.keyboard.press("Tab");
    assert.equal(await focusedName(page), "Ghim sổ");
    await page.keyboard.press("Enter");
    await page.getByRole("button", { name: "Bỏ ghim sổ", exact: true }).waitFor();
    await waitSaved(page);

    // The save history opens from the save status with the focus inside it; Escape gives it back.
    await focusBy(page, { selector: ".save-status-text" });
    await page.keyboard.press("Enter");
    await page.getByRole("dialog", { name: "Lịch sử lưu & Khôi phục" }).waitFor();
    assert.equal(await focusedName(page), "Lưu ngay");
    await page.keyboard.press("Escape");
    await page.getByRole("dialog", { name: "Lịch sử lưu & Khôi phục" }).waitFor({ state: "detached" });
    assert.equal(await page.evaluate(() => document.activeElement.className), "save-status-text");

    // Closed from its tab: home again.
    await focusBy(page, { selector: "button", name: "Đóng thẻ" }, { key: "Shift+Tab" });
    await page.keyboard.press("Enter");
    await homeLoaded(page);
    await focusOnHeading(page, "Thư viện sổ");
    assert.equal(await tab(page, RENAMED).count(), 0);

    // Opened again from its card: everything was kept.
    await focusBy(page, { selector: ".lesson-open", text: RENAMED });
    await page.keyboard.press("Enter");
    await tab(page, RENAMED).waitFor();
    await page.locator(".text-box textarea").filter({ hasText: TEXT }).waitFor();

    const { body: lessons } = await app.ipc("library_list", { folderId: null, all: true });
    assert.deepEqual(
      lessons.map((m) => [m.title, m.isPinned]),
      [[RENAMED, true]],
    );
    const [id] = readdirSync(join(app.dataDir, "lessons"));
    const doc = JSON.parse(readFileSync(join(app.dataDir, "lessons", id, "lesson.json"), "utf8"));
    assert.deepEqual(
      doc.pages[0].texts.map((t) => t.text),
      [TEXT],
    );
    assert.deepEqual(pageErrors, []);
  } finally {
    await close();
  }
});

test("less motion stills the dialogs and toasts, and at 200 % zoom on 1280 × 800 no control is cut off", async () => {
  const { page, pageErrors, close } = await openApp();
  try {
    // Browser zoom at 200 % lays the page out on half the pixels: 640 × 400 CSS pixels.
    await page.setViewportSize({ width: 640, height: 400 });
    await homeLoaded(page);
    await checkA11y(page, "the home gallery at 200 %");
    assert.deepEqual(await clippedControls(page), [], "controls cut off on the home gallery");

    // With motion allowed the dialog comes in animated; asked for less, nothing moves.
    await page.getByRole("button", { name: "Chọn bìa và mẫu giấy" }).click();
    const dialog = page.getByRole("dialog", { name: "Tạo sổ mới" });
    await dialog.waitFor();
    assert.notDeepEqual(await movingElements(page), [], "the dialog is animated when motion is allowed");
    await page.emulateMedia({ reducedMotion: "reduce" });
    assert.deepEqual(await movingElements(page), []);
    await checkA11y(page, "the new-lesson dialog at 200 %");
    assert.deepEqual(await clippedControls(page), [], "controls cut off in the new-lesson dialog");
    await dialog.getByRole("textbox").fill("Bài phóng to");
    await dialog.getByRole("button", { name: "Tạo sổ" }).click();
    await tab(page, "Bài phóng to").waitFor();
    await waitSaved(page);
    await checkA11y(page, "the board at 200 %");
    assert.deepEqual(await clippedControls(page), [], "controls cut off on the board screen");

    await page.getByRole("tab", { name: "Trang đầu" }).click();
    await page.getByRole("tabpanel", { name: "Trang đầu" }).waitFor();
    assert.deepEqual(await clippedControls(page), [], "controls cut off on the ribbon's Trang đầu tab");

    // A toast under less motion appears still.
    await page.locator(".tab-strip").getByRole("button", { name: "Trang chủ", exact: true }).click();
    await page.getByRole("group", { name: "Mở sổ mẫu" }).getByRole("button").first().click();
    const toast = page.locator(".toast").filter({ hasText: "Đã tạo bản sao từ sổ mẫu." });
    await toast.waitFor();
    assert.deepEqual(await movingElements(page), []);
    await checkA11y(page, "a sample lesson with its toast at 200 %");
    assert.deepEqual(pageErrors, []);
  } finally {
    await close();
  }
});

test("in the dark theme the home gallery, a lesson and the gallery beside its tab keep their contrast", async () => {
  const { page, pageErrors, close } = await openApp();
  try {
    await homeLoaded(page);
    await page.keyboard.press("Control+K");
    await page.getByPlaceholder("Tìm công cụ, lệnh nhanh… (Ctrl/Cmd+K)").fill("nen toi");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => document.documentElement.dataset.theme === "dark");
    await checkA11y(page, "the home gallery in the dark theme");
    await page.getByRole("group", { name: "Mở sổ mẫu" }).getByRole("button").first().click();
    await page.locator(".text-box textarea").first().waitFor();
    await checkA11y(page, "a sample lesson in the dark theme");
    await page.locator(".tab-strip").getByRole("button", { name: "Trang chủ", exact: true }).click();
    await page.locator(".lesson-open .pill").waitFor();
    await checkA11y(page, "the home gallery with an open lesson in the dark theme");
    assert.deepEqual(pageErrors, []);
  } finally {
    await close();
  }
});
