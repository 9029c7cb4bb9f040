// Pictures, videos, web pages and 3D models on a real board in a real browser, saved by the real
// core: the web page dialog and its sandboxed frame, a video and a .glb model through the file
// chooser, OpenUSD text and crate files converted by the core and shown, the dataset dialog against
// a catalogue served by the walk, a 3D snapshot laid on the board as a picture, and a picture drag
// undone in one step.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { after, afterEach, before, describe, test } from "node:test";
import { openApp } from "../lib/harness.js";
import { changeAndSave as saveAfter, onlyLessonOnDisk, waitSaved } from "../lib/lesson.js";
import { countPixels, pngPixels } from "../lib/pixels.js";
import { runQuickCommand } from "../lib/quickSearch.js";

const CATALOGUE = "https://huggingface.co/api/datasets/nvidia/simready-assets/tree/main";
const CORS = { "access-control-allow-origin": "*" };

let ctx;
/** What the walk's catalogue address answers: "ok", a status number, or "abort". */
let catalogueAnswer = "ok";
let catalogueRequests = 0;

before(async () => {
  ctx = await openApp();
  const { page } = ctx;
  // No request of the walk leaves the machine: the catalogue, thumbnails and embedded pages are answered here.
  await page.route(CATALOGUE, (route) => {
    catalogueRequests++;
    if (catalogueAnswer === "abort") return route.abort("internetdisconnected");
    if (catalogueAnswer !== "ok") return route.fulfill({ status: catalogueAnswer, headers: CORS, body: "busy" });
    return route.fulfill({ status: 200, headers: CORS, contentType: "application/json", body: JSON.stringify(LISTING) });
  });
  await page.route("https://huggingface.co/datasets/**", (route) => route.fulfill({ status: 404, headers: CORS, body: "" }));
  await page.route("https://www.youtube-nocookie.com/**", (route) => route.fulfill({ status: 200, contentType: "text/html", body: "<title>player</title><p>player</p>" }));
  await page.getByText("Sổ trắng", { exact: true }).first().click({ timeout: 15_000 });
  await page.getByTestId("board").waitFor();
  await waitSaved(page);
});
after(async () => {
  assert.deepEqual(ctx.pageErrors, []);
  await ctx.close();
});

const board = () => onlyLessonOnDisk(ctx.app.dataDir).pages[0];
const changeAndSave = (change) => saveAfter(ctx.page, change);

/** The directories of the walk's catalogue: a few named models, then enough to pass the card limit. */
const LISTING = [
  { type: "file", path: ".gitattributes" },
  { type: "directory", path: ".github" },
  { type: "directory", path: "computer_mouse_a01" },
  { type: "directory", path: "airSystem_compressor_a01" },
  { type: "directory", path: "book_open_a01" },
  ...Array.from({ length: 125 }, (_, i) => ({ type: "directory", path: `crate_wood_${i}_a01` })),
  { type: "directory", path: "bottle_laboratory_a01" },
];

/** A binary glTF holding only its asset record. */
function tinyGlb() {
  const json = Buffer.from('{"asset":{"version":"2.0"}} ');
  const head = Buffer.alloc(20);
  head.writeUInt32LE(0x46546c67, 0);
  head.writeUInt32LE(2, 4);
  head.writeUInt32LE(20 + json.length, 8);
  head.writeUInt32LE(json.length, 12);
  head.writeUInt32LE(0x4e4f534a, 16);
  return Buffer.concat([head, json]);
}

/** The first bytes of an MP4 file (its type box). */
const MP4 = Buffer.from("0000001866747970697336d00000000069736f6d69736f32", "hex");

const CUBE_OBJ = ["v 0 0 0", "v 1 0 0", "v 1 1 0", "v 0 1 0", "v 0 0 1", "v 1 0 1", "v 1 1 1", "v 0 1 1", "f 1 2 3 4", "f 5 6 7 8", "f 1 2 6 5", "f 4 3 7 8"].join("\n");

const USD_FIXTURES = join(dirname(fileURLToPath(import.meta.url)), "../../tests/fixtures/usd");

/** Pixels of a PNG that are clearly red: the converted model's own colour, never the frame's. */
async function redPixels(png) {
  return countPixels(await pngPixels(ctx.page, png), (r, g, b) => r > 150 && g < 90 && b < 90);
}

async function pick(open, file) {
  const chooser = ctx.page.waitForEvent("filechooser");
  await open();
  await changeAndSave(async () => (await chooser).setFiles(file));
}

describe("web page dialog", () => {
  test("an http address is refused inside the dialog; a YouTube short link is embedded privately in a sandboxed frame", async () => {
    const { page } = ctx;
    await runQuickCommand(page, "chen trang web", "Chèn trang web / YouTube");
    const dialog = page.getByRole("dialog", { name: "Chèn trang web / YouTube" });
    const insert = dialog.getByRole("button", { name: "Chèn", exact: true });
    await dialog.getByText("Chỉ nhận https. Trang chạy trong khung cách ly, không đọc được dữ liệu của app.").waitFor();
    assert.ok(await insert.isDisabled(), "Chèn is off while the address is blank");
    const field = dialog.getByLabel("Địa chỉ trang web");
    await field.fill("http://example.org/bai-giang");
    await insert.click();
    await dialog.getByRole("alert").filter({ hasText: "Chỉ nhúng được trang web https." }).waitFor();
    await ctx.checkA11y("the web page dialog with its refusal");
    assert.equal(board().webVideos.length, 0);

    await field.fill("youtu.be/dQw4w9WgXcQ");
    await changeAndSave(() => insert.click());
    await dialog.waitFor({ state: "detached" });
    const [item] = board().webVideos;
    assert.deepEqual(
      [item.kind, item.src, item.title, item.x, item.y, item.width, item.height, item.drawThrough],
      ["web", "https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ", "www.youtube-nocookie.com", 400, 120, 560, 340, false],
    );
    const frame = page.getByRole("region", { name: "Web · www.youtube-nocookie.com" }).locator("iframe");
    assert.deepEqual(
      await frame.evaluate((f) => [f.src, f.getAttribute("sandbox"), f.getAttribute("referrerpolicy")]),
      [item.src, "allow-scripts allow-same-origin", "no-referrer"],
    );

    // Drawn through, a stroke started on the embedded page is the board's; otherwise the page keeps its presses.
    const region = page.getByRole("region", { name: "Web · www.youtube-nocookie.com" });
    /** A stroke from `from` pixels right of the frame's left edge (negative: on the board beside it). */
    const strokeFrom = async (from) => {
      const box = await region.boundingBox();
      await page.mouse.move(box.x + from, box.y + 120);
      await page.mouse.down();
      for (let i = 1; i <= 12; i++) await page.mouse.move(box.x + from + i * 8, box.y + 120 + i * 6);
      await page.mouse.up();
    };
    await changeAndSave(() => region.getByRole("button", { name: "Vẽ đè", exact: true }).click());
    assert.equal(board().webVideos[0].drawThrough, true);
    await changeAndSave(() => strokeFrom(100));
    assert.equal(board().strokes.length, 1);
    await changeAndSave(() => region.getByRole("button", { name: "Đang vẽ đè", exact: true }).click());
    assert.equal(board().webVideos[0].drawThrough, false);
    await strokeFrom(100);
    // A stroke beside the frame is saved with whatever the press on the frame made.
    await changeAndSave(() => strokeFrom(-150));
    assert.equal(board().strokes.length, 2);

    await changeAndSave(() => region.getByRole("button", { name: "Xoá khung" }).click());
    assert.equal(board().webVideos.length, 0);
  });
});

describe("files through the chooser", () => {
  test("a video is stored and shown from its blob at 120, 120", async () => {
    await pick(() => runQuickCommand(ctx.page, "chen video", "Chèn video"), { name: "bai-giang.mp4", mimeType: "video/mp4", buffer: MP4 });
    const [item] = board().webVideos;
    assert.deepEqual([item.kind, item.title, item.src, item.x, item.y, item.width, item.height, item.asset.ext], ["video", "bai-giang.mp4", "", 120, 120, 480, 270, "mp4"]);
    const video = ctx.page.getByRole("region", { name: "Video · bai-giang.mp4" }).locator("video");
    await video.waitFor();
    assert.match(await video.getAttribute("src"), /^blob:/);
    await ctx.checkA11y("a video frame");
    await changeAndSave(() => ctx.page.getByRole("region", { name: "Video · bai-giang.mp4" }).getByRole("button", { name: "Xoá khung" }).click());
  });

  test("a .glb model is stored as picked and placed as a 3D item", async () => {
    await pick(() => runQuickCommand(ctx.page, "chen tep 3d", "Chèn tệp 3D (GLB/USD)"), { name: "may-bom.glb", mimeType: "model/gltf-binary", buffer: tinyGlb() });
    const item = board().threeDItems.at(-1);
    assert.deepEqual(
      [item.kind, item.sciencePreset, item.title, item.x, item.y, item.width, item.height, item.modelAsset.ext],
      ["science-model", "custom-glb", "may-bom.glb", 120, 120, 420, 320, "glb"],
    );
    await changeAndSave(() => ctx.page.getByRole("region", { name: "3D · may-bom.glb" }).getByRole("button", { name: "Xoá khung 3D" }).click());
  });
});

describe("dataset dialog", () => {
  const dialog = () => ctx.page.getByRole("dialog", { name: "Thư viện 3D NVIDIA SimReady" });
  const labels = () => dialog().locator(".dataset-label").allTextContents();
  const close = async () => {
    await dialog().getByRole("button", { name: "Đóng" }).click();
    await dialog().waitFor({ state: "detached" });
  };
  let cachedIds;
  // A walk that fails with the dialog open leaves the board usable for the next one.
  afterEach(async () => {
    if ((await dialog().count()) > 0) await close();
  });

  before(async () => {
    // One model converted earlier, as the core keeps it in its cache folder.
    const cache = join(ctx.app.dataDir, "nvidia-3d-cache");
    mkdirSync(cache, { recursive: true });
    writeFileSync(join(cache, "book_open_a01.obj"), CUBE_OBJ);
    const listed = await ctx.app.ipc("nvidia_list_cached");
    assert.deepEqual([listed.status, listed.body], [200, ["book_open_a01"]]);
    cachedIds = listed.body;
  });

  for (const [answer, message] of [
    [503, "Danh mục NVIDIA trả lỗi HTTP 503."],
    ["abort", "Không tải được danh mục NVIDIA SimReady. Hãy kiểm tra mạng."],
  ]) {
    test(`a catalogue that fails (${answer}) leaves the models already on this machine`, async () => {
      catalogueAnswer = answer;
      await runQuickCommand(ctx.page, "kho 3d nvidia", "Kho 3D NVIDIA");
      await dialog().getByText(`Không tải được danh mục (${message}). Đang hiện ${cachedIds.length} mô hình đã có trên máy.`).waitFor();
      assert.deepEqual(await labels(), ["book open"]);
      await close();
    });
  }

  test("the catalogue lists featured models first, caps the cards at 120, searches without accents and by group", async () => {
    catalogueAnswer = "ok";
    const before = catalogueRequests;
    await runQuickCommand(ctx.page, "kho 3d nvidia", "Kho 3D NVIDIA");
    await dialog().getByText("Hiện 120/129 kết quả, hãy thu hẹp tìm kiếm.").waitFor();
    const shown = await labels();
    assert.deepEqual(
      [shown.length, ...shown.slice(0, 5)],
      [120, "bottle laboratory", "book open", "air System compressor", "computer mouse", "crate wood 0"],
    );
    await dialog().getByText("NVIDIA SimReady Assets — CC-BY-4.0", { exact: false }).waitFor();
    const book = dialog().getByRole("button", { name: /book open/ });
    assert.match(await book.textContent(), /Có sẵn trên máy/);
    assert.match(await dialog().getByRole("button", { name: /computer mouse/ }).textContent(), /Cần mạng/);
    await ctx.checkA11y("the dataset dialog");

    const search = dialog().getByRole("searchbox", { name: "Tìm mô hình" });
    await search.fill("BÓOK");
    assert.deepEqual(await labels(), ["book open"]);
    await search.fill("");
    await dialog().getByRole("combobox", { name: "Nhóm" }).selectOption({ label: "Cơ học" });
    assert.deepEqual(await labels(), ["air System compressor"]);
    await dialog().getByRole("combobox", { name: "Nhóm" }).selectOption({ label: "Điện tử" });
    await search.fill("nothing like this");
    await dialog().getByText("Không có mô hình phù hợp.").waitFor();
    await close();

    // The catalogue is read once a session.
    await runQuickCommand(ctx.page, "kho 3d nvidia", "Kho 3D NVIDIA");
    await dialog().getByText("bottle laboratory").waitFor();
    assert.equal(catalogueRequests, before + 1);
    await close();
  });

  test("a model already on this machine is placed as a dataset 3D item", async () => {
    await runQuickCommand(ctx.page, "kho 3d nvidia", "Kho 3D NVIDIA");
    await changeAndSave(() => dialog().getByRole("button", { name: /book open/ }).click());
    await dialog().waitFor({ state: "detached" });
    const item = board().threeDItems.at(-1);
    assert.deepEqual(
      [item.sciencePreset, item.nvidiaAssetId, item.title, item.x, item.y, item.modelAsset.ext],
      ["nvidia-simready", "book_open_a01", "NVIDIA · book open", 420, 120, "obj"],
    );
    await changeAndSave(() => ctx.page.getByRole("region", { name: "3D · NVIDIA · book open" }).getByRole("button", { name: "Xoá khung 3D" }).click());
  });
});

describe("3D snapshot and pictures", () => {
  test('"Chụp góc 3D" lays the frame\'s picture over it; dragging the picture is one undo step', async () => {
    const { page } = ctx;
    await changeAndSave(() => runQuickCommand(page, "hinh chop", "Mở hình chóp 3D"));
    const solid = board().threeDItems.at(-1);
    const frame = page.getByRole("region", { name: `3D · ${solid.title}` });
    await frame.getByTestId("three-canvas").waitFor();
    // Drawing over the frame brings the ring's step that offers the snapshot.
    await changeAndSave(() => frame.getByRole("button", { name: "Vẽ đè" }).click());
    await page.locator("body").click({ position: { x: 5, y: 5 } });
    await page.keyboard.press("q");
    const ring = page.getByRole("menu", { name: "Vòng lệnh" });
    await changeAndSave(() => ring.getByRole("menuitem", { name: /Chụp góc 3D/ }).click());
    const [image] = board().images;
    assert.deepEqual(
      [image.x, image.y, image.width, image.height, image.label, image.asset.ext],
      [solid.x + 24, solid.y + 24, solid.width, solid.height, `Góc nhìn ${solid.title}`, "png"],
    );
    const picture = page.getByRole("figure", { name: `Góc nhìn ${solid.title}` });
    await page.waitForFunction(() => document.querySelector("[data-testid=media-picture] img")?.naturalWidth > 0);
    assert.match(await picture.locator("img").getAttribute("src"), /^blob:/);
    await changeAndSave(() => frame.getByRole("button", { name: "Xoá khung 3D" }).click());
    await ctx.checkA11y("a picture on the board");

    const box = await picture.boundingBox();
    const { mouse } = page;
    await mouse.move(box.x + 100, box.y + 100);
    await mouse.down();
    for (let i = 1; i <= 12; i++) await mouse.move(box.x + 100 + i * 10, box.y + 100 + i * 5);
    await changeAndSave(() => mouse.up());
    const moved = board().images[0];
    assert.ok(moved.x > image.x + 100 && moved.y > image.y + 50, JSON.stringify(moved));
    await changeAndSave(() => page.keyboard.press("Control+z"));
    const [back] = board().images;
    assert.deepEqual([back.id, back.x, back.y], [image.id, image.x, image.y]);
  });
});

describe("OpenUSD files", () => {
  const insert3d = () => runQuickCommand(ctx.page, "chen tep 3d", "Chèn tệp 3D (GLB/USD)");

  for (const name of ["scene.usda", "scene.usdc"]) {
    test(`${name} is converted by the core and shown as an OBJ model in its colours`, async () => {
      await pick(insert3d, join(USD_FIXTURES, name));
      const item = board().threeDItems.at(-1);
      assert.deepEqual([item.sciencePreset, item.title, item.modelAsset.ext, item.modelAsset.mime], ["custom-obj", name, "obj", "model/obj"]);
      const frame = ctx.page.getByRole("region", { name: `3D · ${name}` });
      const canvas = frame.getByTestId("three-canvas");
      await canvas.waitFor();
      await frame.getByText("Đang nạp mô hình 3D NVIDIA / OBJ...").waitFor({ state: "detached" });
      await ctx.page.waitForTimeout(300); // a frame or two after the model is in
      assert.ok((await redPixels(await canvas.screenshot())) > 50, "the red quad of the fixture is drawn");
      await changeAndSave(() => frame.getByRole("button", { name: "Xoá khung 3D" }).click());
    });
  }

  test("a broken OpenUSD file is refused with the core's message and adds nothing", async () => {
    const before = board().threeDItems.length;
    const chooser = ctx.page.waitForEvent("filechooser");
    await insert3d();
    await (await chooser).setFiles({ name: "hong.usda", mimeType: "model/vnd.usda", buffer: Buffer.from('#usda 1.0\ndef Mesh "m" { point3f[] points = [(0, 0, ') });
    await ctx.page.getByText("Máy này chưa chuyển được OpenUSD sang OBJ").waitFor();
    assert.equal(board().threeDItems.length, before);
  });
});
