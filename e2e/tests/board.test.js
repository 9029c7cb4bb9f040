// The board editor end to end: real ink through the real core onto disk.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { openApp } from "../lib/harness.js";
import { changeAndSave as saveAfter, onlyLessonOnDisk, waitSaved } from "../lib/lesson.js";

let ctx;
// Every walk needs an open lesson: when the gallery cannot create one, the
// hook throws and every walk fails with it.
before(async () => {
  ctx = await openApp();
  // The blank card of the home gallery creates a lesson and opens it.
  await ctx.page.getByText("Sổ trắng", { exact: true }).first().click();
  await ctx.page.getByTestId("board").waitFor();
  await saved();
  await ctx.checkA11y("the board of a new lesson");
});
after(async () => {
  const { pageErrors } = ctx;
  await ctx.close();
  assert.deepEqual(pageErrors, []);
});

const lessonOnDisk = () => onlyLessonOnDisk(ctx.app.dataDir);

/** Waits until the title bar says the latest change is saved. */
const saved = () => waitSaved(ctx.page);

/** Changes something, then waits for its save: "Chưa lưu…" first, "Đã lưu" after. */
const changeAndSave = (change) => saveAfter(ctx.page, change);

async function boardBox() {
  return ctx.page.getByTestId("board").boundingBox();
}

/** Draws a zigzag with the mouse from (x, y) relative to the board. */
async function draw(x, y) {
  const box = await boardBox();
  const { mouse } = ctx.page;
  await mouse.move(box.x + x, box.y + y);
  await mouse.down();
  for (let i = 1; i <= 12; i++) await mouse.move(box.x + x + i * 15, box.y + y + (i % 2) * 20, { steps: 2 });
  await mouse.up();
}

/** Dark pixels on the committed-ink canvas (paper lines are light). */
async function inkPixels() {
  return ctx.page.evaluate(() => {
    const canvas = document.querySelector("canvas.board-canvas");
    const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    let dark = 0;
    for (let i = 0; i < data.length; i += 4) if (Math.min(data[i], data[i + 1], data[i + 2]) < 100) dark++;
    return dark;
  });
}

const statusBar = () => ctx.page.locator(".status-bar");
const strokeCount = () => ctx.page.getByTestId("stroke-count").textContent();
const pageLabel = () => ctx.page.getByTestId("page-label").textContent();
const zoomPercent = () => ctx.page.getByLabel("Chọn mức thu phóng").inputValue();

describe("board", () => {
  test("a mouse stroke is drawn, saved into lesson.json, undone and redone", async () => {
    await changeAndSave(() => draw(200, 200));
    assert.equal(await strokeCount(), "1 nét");
    let doc = lessonOnDisk();
    assert.equal(doc.pages[0].strokes.length, 1);
    const stroke = doc.pages[0].strokes[0];
    assert.match(stroke.id, /^st_/);
    assert.deepEqual([stroke.tool, stroke.color, stroke.width, stroke.layer], ["pen", "#0f172a", 2.5, "base"]);
    assert.ok(stroke.points.length >= 3 * 10);
    assert.ok((await inkPixels()) > 100, "the stroke is on the canvas");

    await changeAndSave(() => ctx.page.getByRole("button", { name: "Hoàn tác" }).click());
    assert.equal(await strokeCount(), "0 nét");
    assert.equal(lessonOnDisk().pages[0].strokes.length, 0);
    await ctx.page.waitForFunction(() => new Promise((resolve) => requestAnimationFrame(() => resolve(true))));
    assert.equal(await inkPixels(), 0, "undo removes the stroke from the canvas");

    await changeAndSave(() => ctx.page.getByRole("button", { name: "Làm lại" }).click());
    doc = lessonOnDisk();
    assert.deepEqual(doc.pages[0].strokes, [stroke]);
  });

  test("pages are added and deleted", async () => {
    await changeAndSave(() => statusBar().getByRole("button", { name: "Thêm trang" }).click());
    assert.equal(await pageLabel(), "Trang 2 / 2");
    assert.deepEqual(lessonOnDisk().pages.map((p) => p.name), ["Trang 1", "Trang 2"]);
    assert.equal(lessonOnDisk().activePageIndex, 1);

    await changeAndSave(() => ctx.page.getByRole("button", { name: "Trang trước" }).click());
    assert.equal(await pageLabel(), "Trang 1 / 2");
    assert.equal(lessonOnDisk().activePageIndex, 0);

    await changeAndSave(() => statusBar().getByRole("button", { name: "Xoá trang" }).click());
    assert.equal(await pageLabel(), "Trang 1 / 1");
    const doc = lessonOnDisk();
    assert.deepEqual(doc.pages.map((p) => p.name), ["Trang 2"]);
    assert.ok(await statusBar().getByRole("button", { name: "Xoá trang" }).isDisabled());
  });

  test("ink drawn on the infinite board is saved there", async () => {
    await changeAndSave(() => ctx.page.getByRole("radio", { name: "Bảng vô hạn" }).click());
    assert.equal(lessonOnDisk().mode, "infinite");
    const pageStrokes = lessonOnDisk().pages[0].strokes;
    await changeAndSave(() => draw(300, 300));
    const doc = lessonOnDisk();
    assert.equal(doc.infiniteBoard.strokes.length, 1);
    await ctx.checkA11y("the infinite board");
    assert.deepEqual(doc.pages[0].strokes, pageStrokes);
    await changeAndSave(() => ctx.page.getByRole("radio", { name: "Theo trang" }).click());
    assert.equal(lessonOnDisk().mode, "paged");
  });

  test("the header's icon buttons are lucide icons with a name and a tooltip; the pin button toggles", async () => {
    const header = ctx.page.locator(".app-header");
    const pin = header.getByRole("button", { name: "Ghim sổ", exact: true });
    assert.equal(await pin.locator("svg").count(), 1);
    assert.equal(await pin.getAttribute("title"), "Ghim sổ");
    assert.equal((await pin.textContent()).trim(), "", "no glyph beside the icon");
    const icons = await header.locator("button.icon-button").evaluateAll((buttons) =>
      buttons.map((b) => ({ name: b.getAttribute("aria-label"), title: b.title, svg: b.querySelectorAll("svg").length, text: b.textContent.trim() })),
    );
    const names = icons.map((i) => i.name);
    for (const name of ["Đóng thẻ", "Tạo sổ mới", "Ghim sổ", "Hoàn tác", "Làm lại"]) assert.ok(names.includes(name), `${name} is an icon button`);
    for (const icon of icons) assert.deepEqual([icon.svg, icon.title !== "", icon.text], [1, true, ""], icon.name);

    await pin.click();
    const unpin = header.getByRole("button", { name: "Bỏ ghim sổ", exact: true });
    await unpin.waitFor();
    await ctx.checkA11y("the header of a pinned lesson");
    assert.equal(await unpin.getAttribute("aria-pressed"), "true");
    assert.equal(await unpin.locator("svg").count(), 1);
    await unpin.click();
    await pin.waitFor();
  });

  test("zooming in and out, then fitting the page", async () => {
    const fitted = await zoomPercent();
    await ctx.page.getByRole("button", { name: "Phóng to" }).click();
    assert.ok(Math.abs(Number(await zoomPercent()) - Number(fitted) * 1.2) <= 1);
    const box = await boardBox();
    await ctx.page.mouse.move(box.x + 100, box.y + 100);
    await ctx.page.keyboard.down("Control");
    for (let i = 0; i < 10; i++) await ctx.page.mouse.wheel(0, -200);
    await ctx.page.keyboard.up("Control");
    assert.equal(await zoomPercent(), "400");
    await ctx.page.getByRole("button", { name: "Vừa trang" }).click();
    assert.equal(await zoomPercent(), fitted);
  });
});
