import assert from "node:assert/strict";
import { test } from "node:test";
import { checkA11y } from "../lib/a11y.js";
import { openApp } from "../lib/harness.js";
import { waitSaved } from "../lib/lesson.js";
import { drawOneStroke, goHome, tab, toast } from "../lib/screens.js";

const PHYSICS = "Vật lý 12 — Đồ thị Dao động điều hòa & Ôn tập công thức";

/** Answers the shared confirm/prompt dialog: types `text` when it is a prompt, then "Đồng ý". */
async function answer(page, text) {
  const dialog = page.getByRole("dialog");
  await dialog.getByRole("button", { name: "Đồng ý" }).waitFor();
  await checkA11y(page, text === undefined ? "the confirmation dialog" : "the prompt dialog");
  if (text !== undefined) await dialog.getByRole("textbox").fill(text);
  await dialog.getByRole("button", { name: "Đồng ý" }).click();
  await dialog.waitFor({ state: "detached" });
}

const card = (page, title) => page.locator("[data-lesson]").filter({ has: page.getByText(title, { exact: true }) });

async function rename(page, title) {
  const field = page.locator(".title-field");
  await field.fill(title);
  await tab(page, title).waitFor();
  await waitSaved(page);
}

test("a teacher's day in the library survives closing the page", async () => {
  const { app, page, browser, pageErrors, close } = await openApp();
  try {
    await page.getByText("Bắt đầu sổ mới").waitFor();
    await page.getByText("Đang tải thư viện sổ…").waitFor({ state: "detached" });
    await checkA11y(page, "the home gallery");

    // Quick-create from the squared template, rename it and write a stroke.
    await page.getByRole("button", { name: "Ô vuông 5 mm" }).click();
    await tab(page, "Sổ Ô vuông 5 mm").waitFor();
    await rename(page, "Hình học 11 — Bài 3");
    await drawOneStroke(page);
    await checkA11y(page, "the board with a stroke");
    await rename(page, "Hình học 11 — Bài 3 (sửa)");

    // Open the physics sample: a copy of the user's own, then find it by unaccented words.
    await goHome(page);
    await page.getByRole("button", { name: PHYSICS }).click();
    await toast(page, "Đã tạo bản sao từ sổ mẫu.").waitFor();
    await checkA11y(page, "a sample lesson with an information toast");
    await tab(page, PHYSICS).waitFor();
    await goHome(page);
    await page.getByRole("searchbox", { name: "Tìm sổ" }).fill("dao dong");
    await page.getByText(/^Tìm thấy 1 sổ khớp từ khoá \(\d+ ms\)\.$/).waitFor();
    await card(page, PHYSICS).waitFor();
    await checkA11y(page, "search results on the home gallery");
    await page.getByRole("searchbox", { name: "Tìm sổ" }).fill("");

    // A folder and a subfolder; move the geometry lesson into the subfolder and pin it.
    await page.getByRole("button", { name: "Thư mục mới" }).click();
    await answer(page, "Toán 11");
    await page.locator(".folder-chips").getByRole("button", { name: "Toán 11", exact: true }).click();
    await page.getByRole("button", { name: 'Thư mục con của "Toán 11"' }).click();
    await answer(page, "Bài tập");
    await page.locator(".folder-chips").getByRole("button", { name: "Tất cả sổ", exact: false }).click();
    const geometry = card(page, "Hình học 11 — Bài 3 (sửa)");
    await geometry.getByRole("combobox").selectOption({ label: "— Bài tập" });
    await geometry.getByText(/ · Bài tập$/).waitFor();
    await geometry.getByRole("button", { name: "Ghim lên đầu" }).click();
    await geometry.getByRole("button", { name: "Bỏ ghim" }).waitFor();
    await checkA11y(page, "a folder, a subfolder and a pinned lesson");
    assert.equal(await page.locator("[data-lesson]").first().getAttribute("data-lesson"), await geometry.getAttribute("data-lesson"));

    // Trash it and bring it back; trash the sample copy and delete it forever.
    await geometry.getByRole("button", { name: "Chuyển vào thùng rác" }).click();
    await toast(page, "Đã chuyển vào thùng rác (giữ 30 ngày).").waitFor();
    await page.locator(".folder-chips").getByRole("button", { name: "Thùng rác (1)" }).click();
    const trashed = card(page, "Hình học 11 — Bài 3 (sửa)");
    await trashed.getByText("Còn 30 ngày trước khi xoá hẳn").waitFor();
    await checkA11y(page, "the trash view");
    await trashed.getByRole("button", { name: "Khôi phục" }).click();
    await page.getByText("Thùng rác đang trống.").waitFor();
    await page.locator(".folder-chips").getByRole("button", { name: "Tất cả sổ", exact: false }).click();
    await card(page, PHYSICS).getByRole("button", { name: "Chuyển vào thùng rác" }).click();
    await page.locator(".folder-chips").getByRole("button", { name: "Thùng rác (1)" }).click();
    await card(page, PHYSICS).getByRole("button", { name: "Xoá vĩnh viễn" }).click();
    await page.getByText(`Xoá vĩnh viễn "${PHYSICS}"? Không thể hoàn tác.`).waitFor();
    await answer(page);
    await page.getByText("Thùng rác đang trống.").waitFor();
    assert.equal(await tab(page, PHYSICS).count(), 0);

    // Restoring the previous revision twice gives the original back.
    await page.locator(".folder-chips").getByRole("button", { name: "Tất cả sổ", exact: false }).click();
    await card(page, "Hình học 11 — Bài 3 (sửa)").locator(".lesson-open").click();
    const title = page.locator(".title-field");
    for (const expected of ["Hình học 11 — Bài 3", "Hình học 11 — Bài 3 (sửa)"]) {
      await page.locator(".save-status-text").click();
      await page.getByRole("button", { name: "Khôi phục bản lưu trước" }).waitFor();
      await checkA11y(page, "the save-history popover");
      await page.getByRole("button", { name: "Khôi phục bản lưu trước" }).click();
      await answer(page);
      await toast(page, "Đã khôi phục bản lưu trước đó.").waitFor();
      await checkA11y(page, "a success toast");
      await tab(page, expected).waitFor();
      assert.equal(await title.inputValue(), expected);
    }

    // A new page on the same core: no tabs, and the library as it was left.
    await page.close();
    const again = await browser.context.newPage();
    await again.goto(app.url);
    await again.getByText("Bắt đầu sổ mới").waitFor();
    const kept = card(again, "Hình học 11 — Bài 3 (sửa)");
    await kept.getByRole("button", { name: "Bỏ ghim" }).waitFor();
    await kept.getByText(/ · Bài tập$/).waitFor();
    assert.equal(await again.locator(".tab-strip .tab-close").count(), 0);
    assert.equal(await card(again, PHYSICS).count(), 0);
    await again.locator(".folder-chips").getByRole("button", { name: "— Bài tập", exact: true }).waitFor();
    await again.locator(".folder-chips").getByRole("button", { name: "Thùng rác (0)" }).waitFor();
    assert.deepEqual(pageErrors, []);
  } finally {
    await close();
  }
});
