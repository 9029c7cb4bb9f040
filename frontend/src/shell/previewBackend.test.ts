import { describe, expect, it } from "vitest";
import { CommandClient } from "./commandClient";
import { PreviewBackend } from "./previewBackend";

function preview() {
  let now = 1000;
  const client = new CommandClient(new PreviewBackend(() => (now += 10)));
  return client;
}

const doc = (title: string) => JSON.stringify({ schemaVersion: 2, title, mode: "paged", pages: [{ paper: "grid_5mm", strokes: [{}, {}] }] });

describe("preview backend", () => {
  it("lists pinned lessons first, then the most recently changed", async () => {
    const client = preview();
    for (const id of ["les_a", "les_b", "les_c"]) await client.call("lesson_save", { id, json: doc(id), folderId: null });
    await client.call("lesson_pin", { id: "les_a", pinned: true });
    const list = await client.call("library_list", { folderId: null, all: true });
    expect(list.map((m) => m.id)).toEqual(["les_a", "les_c", "les_b"]);
    expect(list[0]).toMatchObject({ title: "les_a", paperPreset: "grid_5mm", strokeCount: 2, pageCount: 1, boardMode: "paged" });
  });

  it("finds lessons by unaccented words and reopens the saved text", async () => {
    const client = preview();
    await client.call("lesson_save", { id: "les_h", json: doc("Hình học không gian"), folderId: null });
    expect((await client.call("library_search", { query: "hinh hoc" })).map((m) => m.id)).toEqual(["les_h"]);
    expect((await client.call("lesson_open", { id: "les_h" })).json).toBe(doc("Hình học không gian"));
  });

  it.each([
    ["file pickers return nothing", (c: CommandClient) => c.call("file_pick_open", { kind: "pdf" }), null],
    ["AI answers echo the question", (c: CommandClient) =>
      c.call("ai_ask", { req: { requestId: "ai_1", provider: "gemini", model: "m", actionKind: "explain", prompt: "2+2?", imagePngBase64: null } })
        .then((a) => a.text), "2+2?"],
  ])("%s", async (_name, call, expected) => {
    expect(await call(preview())).toEqual(expected);
  });

  it.each([
    ["file tokens", (c: CommandClient) => c.call("file_read_picked", { token: "t" }), { code: "E_TOKEN" }],
    ["presentation import", (c: CommandClient) => c.call("import_presentation", { lessonId: "l", token: "t" }), { code: "E_UNSUPPORTED" }],
    ["local recognition", (c: CommandClient) => c.upload("hw_recognize", new Uint8Array(), { "x-formula": "0" }),
      { code: "E_UNSUPPORTED", message: "Nhận dạng chữ cục bộ chỉ chạy trong ứng dụng desktop." }],
    ["dataset models", (c: CommandClient) => c.call("nvidia_fetch", { lessonId: "l", assetId: "a" }),
      { code: "E_UNSUPPORTED", message: "Tải mô hình NVIDIA chỉ chạy trong ứng dụng desktop." }],
    ["a missing lesson", (c: CommandClient) => c.call("lesson_open", { id: "les_none" }), { code: "E_NOT_FOUND" }],
  ])("refuses %s", async (_name, call, expected) => {
    await expect(call(preview())).rejects.toMatchObject({ name: "AppError", ...expected });
  });

  it("stores assets and reads them back as bytes", async () => {
    const client = preview();
    const ref = await client.upload("asset_put", new Uint8Array([1, 2, 3]), { "x-lesson-id": "les_a", "x-ext": "PNG" });
    expect(ref).toMatchObject({ ext: "png", bytes: 3 });
    expect(ref.assetHash).toMatch(/^[0-9a-f]{64}$/);
    expect(await client.call("asset_read", { lessonId: "les_a", hash: ref.assetHash, ext: "png" })).toEqual(new Uint8Array([1, 2, 3]));
  });
});
