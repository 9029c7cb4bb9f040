// Dynamic geometry end to end: a construction built by tapping, dragged, undone and degenerated,
// read back from the drawn SVG and from lesson.json on disk.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { openApp } from "../lib/harness.js";
import { changeAndSave as saveAfter, onlyLessonOnDisk, waitSaved } from "../lib/lesson.js";

const SEARCH = "Tìm công cụ, lệnh nhanh… (Ctrl/Cmd+K)";

let ctx;
before(async () => {
  ctx = await openApp();
  // The blank card of the home gallery creates a lesson and opens it; without it the walk fails.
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

/** Does `change`, then waits for its save: "Chưa lưu…" first, "Đã lưu" after. */
const changeAndSave = (change) => saveAfter(ctx.page, change);

/** Screen position of a board point: the layer spans the page, 1280 board units wide. */
async function screen([x, y]) {
  const box = await ctx.page.getByTestId("geometry-layer").boundingBox();
  return [box.x + (x * box.width) / 1280, box.y + (y * box.height) / 820];
}

async function tap(boardPoint) {
  const [x, y] = await screen(boardPoint);
  await ctx.page.mouse.click(x, y);
  return [x, y];
}

async function drag([fromX, fromY], [toX, toY]) {
  const { mouse } = ctx.page;
  await mouse.move(fromX, fromY);
  await mouse.down();
  await mouse.move(toX, toY, { steps: 8 });
  await mouse.up();
}

/** The drawn points by label and the drawn circles, read from the SVG. */
function drawing() {
  return ctx.page.evaluate(() => {
    const layer = document.querySelector("[data-testid=geometry-layer]");
    const number = (el, name) => Number(el.getAttribute(name));
    const points = {};
    // A point is a disc and its label moved by one translation.
    for (const g of layer.querySelectorAll(".geometry-points g[data-id]")) {
      const [, x, y] = g.getAttribute("transform").match(/^translate\((\S+) (\S+)\)$/);
      points[g.querySelector("text").textContent] = { x: Number(x), y: Number(y) };
    }
    const circles = [...layer.querySelectorAll(".geometry-shapes circle")].map((c) => ({ cx: number(c, "cx"), cy: number(c, "cy"), r: number(c, "r"), id: c.dataset.id }));
    const ids = [...layer.querySelectorAll("[data-id]")].map((el) => el.dataset.id);
    return { points, circles, ids };
  });
}

async function assertCircumcircle() {
  const { points, circles } = await drawing();
  assert.equal(circles.length, 1);
  const [k] = circles;
  for (const label of ["A", "B", "C"]) {
    const p = points[label];
    assert.ok(Math.abs(Math.hypot(p.x - k.cx, p.y - k.cy) - k.r) < 1e-6, `the circle passes through ${label}`);
  }
  return k;
}

const names = () => ctx.page.getByTestId("geometry-list").locator("li > span").allTextContents();
const bar = () => ctx.page.getByRole("region", { name: "Dựng hình" });
const mode = (label) => bar().getByRole("button", { name: label, exact: true }).click();

test("a circumcircle built by tapping follows a dragged vertex, undoes in one step and survives a degenerate triangle", async () => {
  const { page } = ctx;
  await page.getByPlaceholder(SEARCH).fill("Dựng hình động 2D");
  await page.getByRole("option").filter({ hasText: "Dựng hình động 2D" }).click();
  await bar().waitFor();
  assert.equal(await page.getByTestId("geometry-prompt").textContent(), "Chọn 2 điểm");
  await bar().getByText("Chưa có hình. Chọn một chế độ rồi chạm lên trang.").waitFor();
  await ctx.checkA11y("the geometry bar");

  // Three segments make triangle ABC; the mode starts as "Đoạn".
  const A = [400, 500], B = [800, 500], C = [400, 200];
  const placedA = await tap(A);
  assert.equal(await page.getByTestId("geometry-prompt").textContent(), "Chọn 2 điểm · đã chọn 1");
  for (const p of [B, B, C, C, A]) await tap(p);
  await mode("Trung điểm");
  for (const p of [A, B, A, C]) await tap(p);
  await mode("Vuông góc");
  for (const p of [[700, 500], [600, 500], [400, 300], [400, 350]]) await tap(p);
  await mode("Giao điểm");
  for (const p of [[600, 300], [500, 350]]) await tap(p);
  await mode("Đường tròn");
  await changeAndSave(async () => {
    await tap([600, 350]);
    await tap(A);
  });

  assert.deepEqual(await names(), [
    "Điểm A", "Điểm B", "Đoạn AB", "Điểm C", "Đoạn BC", "Đoạn CA", "Trung điểm D", "Trung điểm E",
    "Đường vuông góc qua D", "Đường vuông góc qua E", "Giao điểm F", "Đường tròn tâm F qua A",
  ]);
  const k = await assertCircumcircle();
  assert.ok(Math.abs(k.r - 250) < 2, "about 250 units for taps rounded to pixels");
  const built = lessonOnDisk().pages[0].geometry;
  assert.equal(built.length, 12);
  await bar().getByRole("button", { name: "Ẩn danh sách" }).waitFor();
  await ctx.checkA11y("the geometry bar with its list and a construction");

  // Dragging A moves everything built on it; only A's coordinates are written.
  await mode("Chọn / kéo");
  await changeAndSave(() => drag(placedA, [placedA[0] - 30, placedA[1] + 60]));
  await assertCircumcircle();
  const dragged = lessonOnDisk().pages[0].geometry;
  assert.notDeepEqual([dragged[0].x, dragged[0].y], [built[0].x, built[0].y]);
  assert.deepEqual(
    dragged.map(({ x, y, ...rest }) => rest),
    built.map(({ x, y, ...rest }) => rest),
  );
  assert.deepEqual(dragged.slice(1), built.slice(1));

  // One undo puts A back exactly.
  await changeAndSave(() => page.getByRole("button", { name: "Hoàn tác" }).click());
  assert.deepEqual(lessonOnDisk().pages[0].geometry, built);

  // C dragged onto the pixel where A was placed: side CA, the perpendicular through its midpoint,
  // F and the circle cannot be built and vanish; they come back when C moves off.
  const placedC = await screen(C);
  const circleId = built[11].id;
  await changeAndSave(() => drag(placedC, placedA));
  const onA = lessonOnDisk().pages[0].geometry;
  assert.deepEqual([onA[3].x, onA[3].y], [built[0].x, built[0].y]);
  const gone = [built[5].id, built[9].id, built[10].id, circleId];
  const { ids } = await drawing();
  assert.deepEqual(ids.filter((id) => gone.includes(id)), []);
  assert.deepEqual((await names()).filter((name) => name.endsWith(" (không xác định)")), [
    "Đoạn CA (không xác định)",
    "Đường vuông góc qua E (không xác định)",
    "Giao điểm F (không xác định)",
    "Đường tròn tâm F qua A (không xác định)",
  ]);

  // A and C now share a spot, where a press takes the earlier point, A: C moves off by an undo.
  await changeAndSave(() => page.getByRole("button", { name: "Hoàn tác" }).click());
  assert.deepEqual(lessonOnDisk().pages[0].geometry, built);
  assert.ok((await drawing()).ids.includes(circleId));
  assert.ok(!(await names()).some((name) => name.endsWith(" (không xác định)")));
  await assertCircumcircle();
});
