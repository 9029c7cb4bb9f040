// Text boxes show their whole text: typed, loaded, zoomed, and in the sample lessons.
import assert from "node:assert/strict";
import { test } from "node:test";
import { checkA11y } from "../lib/a11y.js";
import { openApp } from "../lib/harness.js";

const PYRAMID = "Toán 12 — Hình chóp S.ABCD & Thể tích khối đa diện";
const CORNELL = "Phương pháp ghi chú Cornell & Kế hoạch tuần hiệu quả";
const PHYSICS = "Vật lý 12 — Đồ thị Dao động điều hòa & Ôn tập công thức";
const SENTENCE =
  "Cho tam giác ABC vuông tại A có AB = 3 cm và AC = 4 cm; hãy tính độ dài cạnh huyền BC rồi suy ra chu vi và diện tích của tam giác.";

/** The text boxes on the board: their text, height and line height in CSS pixels, and whether any text is cut off. */
function textBoxes(page) {
  return page.$$eval(".text-box textarea", (areas) =>
    areas.map((area) => ({
      text: area.value,
      cut: area.scrollHeight > area.clientHeight + 1,
      height: area.clientHeight,
      lineHeight: parseFloat(getComputedStyle(area).lineHeight),
    })),
  );
}

/** Fails, naming the boxes, when any box on the board hides part of its text; returns the boxes. */
async function assertWhole(page, when) {
  const boxes = await textBoxes(page);
  assert.ok(boxes.length > 0, `${when}: no text box on the board`);
  assert.deepEqual(
    boxes.filter((b) => b.cut).map((b) => b.text),
    [],
    `${when}: these boxes hide part of their text`,
  );
  return boxes;
}

const pageLabel = (page) => page.getByTestId("page-label").textContent();

/** Opens a new copy of a sample lesson; a copy of the same sample may already have a tab. */
async function openSample(page, title) {
  const tabs = page.locator(".tab-strip").getByRole("button", { name: title, exact: true });
  const open = await tabs.count();
  await page.locator(".tab-strip").getByRole("button", { name: "Trang chủ", exact: true }).click();
  await page.getByRole("group", { name: "Mở sổ mẫu" }).getByRole("button", { name: title }).click();
  await page.waitForFunction(
    ([name, count]) => [...document.querySelectorAll(".tab-strip button")].filter((b) => b.textContent === name).length > count,
    [title, open],
  );
  await page.locator(".text-box textarea").first().waitFor();
}

/** Checks every page of the shown lesson, from the first, and comes back to the first. */
async function assertWholeOnEveryPage(page, title) {
  const next = page.getByRole("button", { name: "Trang sau" });
  for (;;) {
    await assertWhole(page, `${title}, ${await pageLabel(page)}`);
    if (await next.isDisabled()) break;
    const before = await pageLabel(page);
    await next.click();
    await page.waitForFunction((label) => document.querySelector("[data-testid=page-label]")?.textContent !== label, before);
  }
}

test("a text box grows with its wrapped text while typing, after zoom, after loading, and in the sample lessons", async () => {
  const { page, pageErrors, close } = await openApp();
  try {
    await page.getByText("Bắt đầu sổ mới").waitFor();

    // The pyramid sample's problem statement wraps to several lines in a 500-unit box.
    await openSample(page, PYRAMID);
    const statement = (await assertWhole(page, "the pyramid sample")).find((b) => b.text.startsWith("Bài toán:"));
    assert.ok(statement.height >= 3 * statement.lineHeight, "the problem statement shows three lines or more");
    await checkA11y(page, "the pyramid sample with its text boxes");

    // A long sentence typed into a new box: the box grows line by line and shows all of it.
    await page.getByRole("tab", { name: "Trang đầu" }).click();
    await page.getByRole("button", { name: "Ô văn bản" }).click();
    const board = await page.getByTestId("board").boundingBox();
    await page.mouse.click(board.x + 80, board.y + board.height - 200);
    const typed = page.locator(".text-box textarea:focus");
    await typed.waitFor();
    await page.keyboard.type(SENTENCE);
    assert.equal(await typed.inputValue(), SENTENCE);
    const box = (await assertWhole(page, "after typing")).find((b) => b.text === SENTENCE);
    assert.ok(box.height >= 3 * box.lineHeight, "the typed sentence wraps to three lines or more, all shown");
    await page.locator(".save-status").getByText("Đã lưu", { exact: true }).waitFor();

    await page.getByRole("button", { name: "Phóng to" }).click();
    await page.getByRole("button", { name: "Phóng to" }).click();
    await assertWhole(page, "after zooming in");

    // Loaded again from disk in a new page, the box is whole at once.
    await page.reload();
    await page.getByText("Bắt đầu sổ mới").waitFor();
    await page.locator(".lesson-open").filter({ hasText: PYRAMID }).first().click();
    await page.locator(".text-box textarea").filter({ hasText: SENTENCE }).waitFor();
    const loaded = await assertWhole(page, "after loading the lesson");
    assert.ok(loaded.some((b) => b.text === SENTENCE));

    for (const title of [PYRAMID, CORNELL, PHYSICS]) {
      await openSample(page, title);
      await assertWholeOnEveryPage(page, title);
    }
    assert.deepEqual(pageErrors, []);
  } finally {
    await close();
  }
});
