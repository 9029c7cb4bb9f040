// Graphs, variation tables and the calculator on a real board, saved by the real core.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { openApp } from "../lib/harness.js";
import { runQuickCommand as runQuick } from "../lib/quickSearch.js";
import { changeAndSave as saveAfter, onlyLessonOnDisk, waitSaved } from "../lib/lesson.js";

let ctx;

before(async () => {
  ctx = await openApp();
  await ctx.page.getByText("Sổ trắng", { exact: true }).first().click({ timeout: 15_000 });
  await ctx.page.getByTestId("board").waitFor();
  await saved();
});
after(async () => {
  assert.deepEqual(ctx.pageErrors, []);
  await ctx.close();
});

const lessonOnDisk = () => onlyLessonOnDisk(ctx.app.dataDir);

const saved = () => waitSaved(ctx.page);

/** Changes something, then waits for its save. */
const changeAndSave = (change) => saveAfter(ctx.page, change);

const runQuickCommand = (query, title) => runQuick(ctx.page, query, title);

const frame = () => ctx.page.locator(".graph-frame");
const undo = () => ctx.page.getByRole("button", { name: "Hoàn tác" }).click();

describe("math widgets", () => {
  test("a graph from the quick search draws 1/x as two pieces with no root mark", async () => {
    await changeAndSave(() => runQuickCommand("do thi", "Đồ thị & bảng biến thiên"));
    const field = frame().getByLabel("Biểu thức hàm số");
    assert.equal(await field.inputValue(), "x^2 - 2x - 3");
    await ctx.checkA11y("a graph frame");
    assert.equal(await frame().locator("path.math-curve").count(), 1);
    await changeAndSave(async () => {
      await field.fill("1/x");
      await field.press("Enter");
    });
    assert.equal(await frame().locator("path.math-curve").count(), 2);
    const marks = await frame().locator(".math-mark text").allTextContents();
    assert.deepEqual(marks.filter((label) => label.endsWith("; 0)")), []);
    // Escape reverts the field without touching the document.
    await field.fill("x^3");
    await field.press("Escape");
    assert.equal(await field.inputValue(), "1/x");
    assert.equal(await frame().locator("path.math-curve").count(), 2);
    const [graph] = lessonOnDisk().pages[0].graphs;
    assert.deepEqual([graph.x, graph.y, graph.width, graph.height], [120, 120, 520, 360]);
    assert.equal(graph.functions[0].expr, "1/x");
  });

  test("its variation table has −∞ and +∞ beside the double bar, and undo removes it", async () => {
    await changeAndSave(() => frame().getByRole("button", { name: "Lập bảng biến thiên" }).click());
    const table = ctx.page.locator(".var-table");
    assert.match(await table.locator(".math-title").textContent(), /^Bảng biến thiên y = 1\/x trên \[−6,5; 6,5\]$/);
    const bars = await table.locator('g[data-tone="rule"] line').evaluateAll((lines) =>
      lines.filter((l) => l.getAttribute("x1") === l.getAttribute("x2") && l.getAttribute("y1") === "32").map((l) => Number(l.getAttribute("x1"))),
    );
    assert.equal(bars.length, 2);
    const infinities = await table.locator("text").evaluateAll((texts) =>
      texts.filter((t) => t.textContent === "−∞" || t.textContent === "+∞").map((t) => [t.textContent, Number(t.getAttribute("x"))]),
    );
    assert.deepEqual(infinities, [["−∞", bars[0] - 4], ["+∞", bars[1] + 4]]);
    assert.equal(lessonOnDisk().pages[0].varTables.length, 1);
    await ctx.checkA11y("a variation table");
    await changeAndSave(undo);
    assert.equal(await table.count(), 0);
    assert.equal(lessonOnDisk().pages[0].varTables.length, 0);
  });

  test("a mouse pan of the plot is one undo step", async () => {
    const before = lessonOnDisk().pages[0].graphs[0].view;
    const box = await frame().getByTestId("graph-plot").boundingBox();
    const { mouse } = ctx.page;
    await changeAndSave(async () => {
      await mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await mouse.down();
      await mouse.move(box.x + box.width / 2 + 120, box.y + box.height / 2 + 60, { steps: 15 });
      await mouse.up();
    });
    const panned = lessonOnDisk().pages[0].graphs[0].view;
    assert.ok(panned.xMin < before.xMin && panned.yMin > before.yMin, "the view moved with the drag");
    assert.ok(Math.abs(panned.xMax - panned.xMin - (before.xMax - before.xMin)) < 1e-9, "a pan keeps the range");
    await changeAndSave(undo);
    assert.deepEqual(lessonOnDisk().pages[0].graphs[0].view, before);
  });

  test("the calculator works in degrees and writes its result onto the page", async () => {
    await changeAndSave(() => runQuickCommand("may tinh", "Máy tính"));
    const calculator = ctx.page.locator(".calculator");
    await changeAndSave(() => calculator.getByRole("button", { name: "Đơn vị góc" }).click());
    assert.equal(await calculator.getByRole("button", { name: "Đơn vị góc" }).textContent(), "Độ");
    const field = calculator.getByLabel("Biểu thức cần tính");
    for (const input of ["sin(30)", "2^10"]) {
      await changeAndSave(async () => {
        await field.fill(input);
        await field.press("Enter");
      });
    }
    assert.deepEqual(await calculator.locator(".calc-history li").allTextContents(), ["sin(30) = 0,5", "2^10 = 1024"]);
    await ctx.checkA11y("the calculator");
    await changeAndSave(() => calculator.getByRole("button", { name: "Chèn kết quả vào trang" }).click());
    const doc = lessonOnDisk();
    assert.deepEqual(doc.pages[0].calculators[0].history, [
      { expr: "sin(30)", result: "0,5" },
      { expr: "2^10", result: "1024" },
    ]);
    const text = doc.pages[0].texts.find((t) => t.text === "2^10 = 1024");
    assert.ok(text, "the result is a text box");
    assert.deepEqual([text.x, text.y], [680 + 290, 120 + 20]);
  });

  test("after a reload lesson.json still holds all of it", async () => {
    await ctx.page.reload();
    await ctx.page.getByText("Sổ trắng", { exact: true }).first().waitFor();
    const board = lessonOnDisk().pages[0];
    assert.equal(board.graphs.length, 1);
    assert.equal(board.graphs[0].functions[0].expr, "1/x");
    assert.deepEqual(board.graphs[0].view, { xMin: -6.5, xMax: 6.5, yMin: -4.5, yMax: 4.5 });
    assert.equal(board.varTables.length, 0);
    assert.equal(board.calculators[0].degrees, true);
    assert.equal(board.calculators[0].history.length, 2);
    assert.ok(board.texts.some((t) => t.text === "2^10 = 1024"));
  });
});
