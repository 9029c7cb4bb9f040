// The editor workspace end to end: ribbon tabs, the floating dock, the command ring, the lasso
// bar, the outline, the rulers and presentation, by keyboard wherever a key exists.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { openApp } from "../lib/harness.js";
import { changeAndSave as saveAfter, onlyLessonOnDisk, waitSaved } from "../lib/lesson.js";

let ctx;
before(async () => {
  ctx = await openApp();
  await ctx.page.getByText("Sổ trắng", { exact: true }).first().click();
  await ctx.page.getByTestId("board").waitFor();
  await saved();
});
after(async () => {
  const { pageErrors } = ctx;
  await ctx.close();
  assert.deepEqual(pageErrors, []);
});

const page = () => ctx.page;

const lessonOnDisk = () => onlyLessonOnDisk(ctx.app.dataDir);

const saved = () => waitSaved(page());

const changeAndSave = (change) => saveAfter(page(), change);

/** Draws a zigzag with the mouse from (x, y) relative to the board. */
async function draw(x, y) {
  const box = await page().getByTestId("board").boundingBox();
  const { mouse } = page();
  await mouse.move(box.x + x, box.y + y);
  await mouse.down();
  for (let i = 1; i <= 12; i++) await mouse.move(box.x + x + i * 15, box.y + y + (i % 2) * 20, { steps: 2 });
  await mouse.up();
}

/** Moves the keyboard focus to a control, as Tab would, without clicking it. */
async function focus(locator) {
  await locator.focus();
  assert.ok(await locator.evaluate((el) => el === document.activeElement));
}

const tab = (name) => page().locator(".ribbon").getByRole("tab", { name, exact: true });
const ribbon = () => page().locator(".ribbon");
const statusBar = () => page().locator(".status-bar");

/** Shows a ribbon tab's contents (pressing the tab already shown would collapse the ribbon). */
async function showTab(name) {
  const shown = (await tab(name).getAttribute("aria-selected")) === "true" && (await page().locator(".ribbon-body").count()) > 0;
  if (!shown) await tab(name).click();
}

describe("workspace", () => {
  test("ribbon tabs switch with the arrow keys and show their contents", async () => {
    await focus(tab("Vẽ"));
    await page().keyboard.press("ArrowRight");
    assert.equal(await tab("Toán & 3D").getAttribute("aria-selected"), "true");
    assert.ok(await tab("Toán & 3D").evaluate((el) => el === document.activeElement));
    await page().getByRole("button", { name: "Đồ thị & BBT" }).waitFor();
    await ctx.checkA11y("the ribbon's Toán & 3D tab");
    await page().keyboard.press("ArrowRight");
    await ribbon().getByRole("button", { name: "Trang & Mục lục", pressed: true }).waitFor();
    await ribbon().getByRole("button", { name: "Chuyển nền Tối" }).waitFor();
    await ctx.checkA11y("the ribbon's Xem tab");
    // Enter on the active tab collapses the ribbon, again opens it.
    await page().keyboard.press("Enter");
    assert.equal(await page().locator(".ribbon-body").count(), 0);
    await page().keyboard.press("Enter");
    await page().locator(".ribbon-body").waitFor();
    await page().keyboard.press("ArrowLeft");
    await page().keyboard.press("ArrowLeft");
    assert.equal(await tab("Vẽ").getAttribute("aria-selected"), "true");
  });

  test("the drawing dock detaches from the ribbon and returns, focus back on its switch", async () => {
    await showTab("Vẽ");
    const detach = ribbon().getByRole("button", { name: "Tách thanh dọc" });
    await focus(detach);
    await page().keyboard.press("Enter");
    const dock = page().getByRole("toolbar", { name: "Thanh công cụ vẽ nổi" });
    await dock.waitFor();
    await dock.getByRole("button", { name: "Bút laser (không lưu nét)" }).waitFor();
    await ribbon().getByRole("button", { name: "Đang tách dọc", pressed: true }).waitFor();
    await ctx.checkA11y("the floating dock");
    await focus(dock.getByRole("button", { name: "Trả thanh vẽ về dải công cụ" }));
    await page().keyboard.press("Space");
    await dock.waitFor({ state: "detached" });
    assert.equal(await page().evaluate(() => document.activeElement?.textContent), "Tách thanh dọc");
  });

  test("Q, 1, 3 picks red ink from the ring, and the stroke drawn after is red on disk", async () => {
    await page().locator("body").click({ position: { x: 5, y: 5 } });
    await page().keyboard.press("q");
    const menu = page().getByRole("menu", { name: "Vòng lệnh" });
    await menu.waitFor();
    await page().keyboard.press("1");
    await menu.getByRole("menuitem", { name: "3 Mực đỏ" }).waitFor();
    await ctx.checkA11y("the command ring");
    await page().keyboard.press("3");
    await menu.waitFor({ state: "detached" });
    await changeAndSave(() => draw(300, 200));
    const [stroke] = lessonOnDisk().pages[0].strokes;
    assert.equal(stroke.color, "#dc2626");
  });

  test("a lasso selection shows its bar with the count; the bar's delete removes it", async () => {
    await page().keyboard.press("l");
    const box = await page().getByTestId("board").boundingBox();
    const { mouse } = page();
    const around = [
      [260, 160],
      [520, 160],
      [520, 270],
      [260, 270],
      [260, 165],
    ];
    await mouse.move(box.x + around[0][0], box.y + around[0][1]);
    await mouse.down();
    for (const [x, y] of around.slice(1)) await mouse.move(box.x + x, box.y + y, { steps: 8 });
    await mouse.up();
    const bar = page().getByRole("toolbar", { name: "Thao tác với vùng chọn" });
    await bar.getByText("1 mục", { exact: true }).waitFor();
    await ctx.checkA11y("the lasso bar");
    const barBox = await bar.boundingBox();
    assert.ok(barBox.y < box.y + 160, "the bar sits above the selection");
    await changeAndSave(() => bar.getByRole("button", { name: "Xoá" }).click());
    assert.equal(lessonOnDisk().pages[0].strokes.length, 0);
    await bar.waitFor({ state: "detached" });
  });

  test("an outline card goes to its page", async () => {
    const status = statusBar();
    await changeAndSave(() => status.getByRole("button", { name: "Thêm trang" }).click());
    await status.getByRole("button", { name: "Trang trước" }).click();
    await status.getByText("Trang 1 / 2").waitFor();
    const outline = page().locator("aside.outline");
    await outline.getByRole("tab", { name: "Trang (2)" }).waitFor();
    await outline.locator(".outline-card").nth(1).click();
    await status.getByText("Trang 2 / 2").waitFor();
    // The contents list the pages too.
    await outline.getByRole("tab", { name: "Mục lục" }).click();
    await outline.getByText("Trang 2", { exact: true }).click();
    await ctx.checkA11y("the outline's contents");
    await outline.getByRole("tab", { name: "Trang (2)" }).click();
  });

  test("the rulers show centimetres and hide from the Xem tab", async () => {
    await page().locator(".ruler-corner", { hasText: "cm" }).waitFor();
    assert.equal(await page().locator("canvas.ruler").count(), 2);
    await ctx.checkA11y("the board with its rulers and outline");
    await showTab("Xem");
    await ribbon().getByRole("button", { name: "Thước kẻ lề", pressed: true }).click();
    assert.equal(await page().locator("canvas.ruler").count(), 0);
    await ribbon().getByRole("button", { name: "Thước kẻ lề", pressed: false }).click();
    await page().locator(".ruler-corner").waitFor();
    await showTab("Vẽ");
  });

  test("presenting hides the chrome, pages with PageDown, and Escape brings the chrome back", async () => {
    const status = statusBar();
    await status.getByRole("button", { name: "Trang trước" }).click();
    await showTab("Xem");
    await ribbon().getByRole("button", { name: "Trình chiếu", exact: true }).click();
    const bar = page().getByRole("toolbar", { name: "Thanh trình chiếu" });
    await bar.waitFor();
    assert.equal(await page().locator(".ribbon").count(), 0);
    assert.equal(await page().locator("header.app-header").count(), 0);
    await bar.getByText("1 / 2").waitFor();
    await ctx.checkA11y("presentation");
    await page().keyboard.press("PageDown");
    await bar.getByText("2 / 2").waitFor();
    await page().keyboard.press("PageUp");
    await bar.getByText("1 / 2").waitFor();
    await page().keyboard.press("Escape");
    await bar.waitFor({ state: "detached" });
    await page().locator(".ribbon").waitFor();
    await page().locator("header.app-header").waitFor();
    await showTab("Vẽ");
  });

  test("on the home screen the ring's pen opens the library drawer with a hint", async () => {
    await page().getByRole("button", { name: "Trang chủ", exact: true }).first().click();
    await page().getByTestId("board").waitFor({ state: "detached" });
    await page().keyboard.press("q");
    const menu = page().getByRole("menu", { name: "Vòng lệnh" });
    await menu.waitFor();
    await page().keyboard.press("1");
    await page().keyboard.press("1");
    await page().getByText("Hãy mở hoặc tạo một sổ trước.", { exact: true }).waitFor();
    await page().getByRole("complementary", { name: "Thư viện" }).waitFor();
    await ctx.checkA11y("the library drawer");
  });

  test("in variant B a finger's double tap on the board opens the ring", async () => {
    await page().evaluate(() => {
      const raw = localStorage.getItem("tavella.settings.v2");
      localStorage.setItem("tavella.settings.v2", JSON.stringify({ ...(raw ? JSON.parse(raw) : {}), radialVariant: "B" }));
    });
    await page().reload();
    await page().getByText("Sổ trắng", { exact: true }).first().click();
    await page().getByTestId("board").waitFor();
    assert.equal(await page().getByRole("button", { name: "Mở Vòng Lệnh (phím Q)" }).count(), 0);
    const box = await page().getByTestId("board").boundingBox();
    const cdp = await page().context().newCDPSession(page());
    const point = { x: box.x + 400, y: box.y + 300, radiusX: 5, radiusY: 5, force: 0.5, id: 1 };
    for (let i = 0; i < 2; i++) {
      await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [point] });
      await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
      await page().waitForTimeout(60);
    }
    await page().getByRole("menu", { name: "Vòng lệnh" }).waitFor();
    const centre = await page().locator(".ring-centre circle").boundingBox();
    assert.ok(Math.abs(centre.x + centre.width / 2 - point.x) < 2 && Math.abs(centre.y + centre.height / 2 - point.y) < 2);
    await page().keyboard.press("Escape");
    await page().getByRole("menu", { name: "Vòng lệnh" }).waitFor({ state: "detached" });
  });
});
