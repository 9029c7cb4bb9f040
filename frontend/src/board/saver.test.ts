import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createDocument, updateCurrentBoard } from "../doc/document";
import { penStroke } from "../doc/testing";
import type { SaveReceipt } from "../shell/commandTypes";
import { encodeArgs, type EscapedText } from "../shell/encodedArgs";
import { saveStatusText, type SaveStatus } from "../shell/appStore";
import { LessonSaver, openingNotice, type LessonCommands } from "./saver";

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function setup() {
  const calls: { id: string; json: EscapedText; folderId: string | null; done: ReturnType<typeof deferred<SaveReceipt>> }[] = [];
  const restores: ReturnType<typeof deferred<string>>[] = [];
  const commands: LessonCommands = {
    save: (id, json, folderId) => {
      const done = deferred<SaveReceipt>();
      calls.push({ id, json, folderId, done });
      return done.promise;
    },
    open: async () => ({ json: "", migratedFrom: null, recoveredFrom: null, droppedAssets: 0 }),
    newId: async () => "les_new",
    restorePrev: () => {
      const done = deferred<string>();
      restores.push(done);
      return done.promise;
    },
  };
  const statuses: SaveStatus[] = [];
  const saver = new LessonSaver(commands, (s) => statuses.push(s), () => 1234);
  return { saver, calls, restores, statuses };
}

const previous = JSON.stringify(createDocument("les_1", "Bản trước", "white", 5));

/** The document a save sent, as the core decodes it. */
async function sent(call: { json: EscapedText }) {
  const args = JSON.parse(await encodeArgs({ json: call.json }).text()) as { json: string };
  return JSON.parse(args.json);
}

const doc = (title: string) => createDocument("les_1", title, "white", 0);
const ok: SaveReceipt = { checksumSha256: "abc", savedAtMs: 99, strokeCount: 0 };

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("LessonSaver", () => {
  it("sends one save for two changes within 800 ms, with the save time", async () => {
    const { saver, calls, statuses } = setup();
    saver.schedule(doc("a"));
    await vi.advanceTimersByTimeAsync(500);
    saver.schedule(doc("b"));
    await vi.advanceTimersByTimeAsync(799);
    expect(calls).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(calls).toHaveLength(1);
    expect(await sent(calls[0])).toMatchObject({ title: "b", updatedAtMs: 1234 });
    expect(calls[0].folderId).toBeNull();
    calls[0].done.resolve(ok);
    await vi.runAllTimersAsync();
    expect(statuses.map(saveStatusText)).toEqual(["Chưa lưu…", "Chưa lưu…", "Đang lưu…", "Đã lưu"]);
  });

  it("sends exactly one more save for changes made during a save", async () => {
    const { saver, calls } = setup();
    saver.schedule(doc("a"));
    await vi.advanceTimersByTimeAsync(800);
    saver.schedule(doc("b"));
    saver.schedule(doc("c"));
    await vi.advanceTimersByTimeAsync(800);
    expect(calls).toHaveLength(1);
    calls[0].done.resolve(ok);
    await vi.advanceTimersByTimeAsync(0);
    expect(calls).toHaveLength(2);
    expect((await sent(calls[1])).title).toBe("c");
    calls[1].done.resolve(ok);
    await vi.runAllTimersAsync();
    expect(calls).toHaveLength(2);
    expect(saver.status.kind).toBe("saved");
  });

  it("builds a large lesson's autosave between other tasks, and at once when a flush is asked", async () => {
    const { saver, calls } = setup();
    // A lesson none of whose text is kept yet.
    const big = () => {
      const strokes = Array.from({ length: 3000 }, (_, i) => penStroke(`st_${i.toString(36)}`, i));
      return updateCurrentBoard(doc("big"), (board) => ({ ...board, strokes }));
    };
    // Every step of the text outlasts a slice.
    let clock = 0;
    const now = vi.spyOn(performance, "now").mockImplementation(() => (clock += 5));

    // Runs the autosave's timer and one more slice after it.
    const autosaveTwoSlices = async () => {
      await vi.advanceTimersByTimeAsync(799);
      await vi.advanceTimersToNextTimerAsync();
      await vi.advanceTimersToNextTimerAsync();
    };

    saver.schedule(big());
    await autosaveTwoSlices();
    expect(calls).toHaveLength(0);
    const flushed = saver.flush();
    await vi.advanceTimersToNextTimerAsync();
    expect(calls).toHaveLength(1);
    expect((await sent(calls[0])).pages[0].strokes).toHaveLength(3000);
    calls[0].done.resolve(ok);
    await flushed;
    expect(saver.status.kind).toBe("saved");

    // The flush asked for that save only: the next autosave pauses again.
    saver.schedule(big());
    await autosaveTwoSlices();
    expect(calls).toHaveLength(1);
    await vi.runAllTimersAsync();
    expect(calls).toHaveLength(2);
    now.mockRestore();
  });

  it("keeps a failed document pending, shows the error and saves it on retry", async () => {
    const { saver, calls } = setup();
    saver.schedule(doc("a"));
    const flushed = saver.flush();
    calls[0].done.reject({ code: "E_FULL", message: "Ổ đĩa đã đầy." });
    await flushed;
    expect(saver.hasPending()).toBe(true);
    expect(saveStatusText(saver.status)).toBe("Chưa lưu được: Ổ đĩa đã đầy.");
    const retry = saver.flushOrThrow();
    expect((await sent(calls[1])).title).toBe("a");
    calls[1].done.resolve(ok);
    await expect(retry).resolves.toBeUndefined();
    expect(saver.status.kind).toBe("saved");
  });

  it("fails flushOrThrow with the save error while the document stays pending", async () => {
    const { saver, calls } = setup();
    saver.schedule(doc("a"));
    const attempt = saver.flushOrThrow();
    calls[0].done.reject({ code: "E_IO", message: "Lỗi ghi tệp." });
    await expect(attempt).rejects.toMatchObject({ code: "E_IO", message: "Lỗi ghi tệp." });
    const retry = saver.flush();
    expect((await sent(calls[1])).title).toBe("a");
    calls[1].done.resolve(ok);
    await retry;
    expect(saver.hasPending()).toBe(false);
  });

  it("keeps the newer document when a save fails after a later change", async () => {
    const { saver, calls } = setup();
    saver.schedule(doc("a"));
    const flushed = saver.flush();
    saver.schedule(doc("b"));
    calls[0].done.reject({ code: "E_IO", message: "x" });
    await flushed;
    saver.flush();
    expect((await sent(calls[1])).title).toBe("b");
  });

  it("remembers the folder of a created lesson for later saves", async () => {
    const { saver, calls } = setup();
    const created = saver.create("Mới", "grid_5mm", "fld_1");
    await vi.advanceTimersByTimeAsync(0);
    calls[0].done.resolve(ok);
    const lesson = await created;
    saver.schedule({ ...lesson, title: "Đổi" });
    await vi.advanceTimersByTimeAsync(800);
    expect(calls.map((c) => [c.id, c.folderId])).toEqual([
      ["les_new", "fld_1"],
      ["les_new", "fld_1"],
    ]);
  });
});

describe("LessonSaver lesson operations", () => {
  it("copies a sample lesson under a new id and saves it into the chosen folder", async () => {
    const { saver, calls } = setup();
    const demo = createDocument("les_demo_01_hinh_hoc_khong_gian", "Mẫu", "grid_5mm", 0);
    const copied = saver.createFromDemo(demo, "fld_2");
    await vi.advanceTimersByTimeAsync(0);
    calls[0].done.resolve(ok);
    const doc = await copied;
    expect(doc).toMatchObject({ id: "les_new", title: "Mẫu", updatedAtMs: 1234 });
    expect(doc.pages).toBe(demo.pages);
    expect(calls.map((c) => [c.id, c.folderId])).toEqual([["les_new", "fld_2"]]);
  });

  it("holds the pending edit back while restoring and drops it once the core has restored", async () => {
    const { saver, calls, restores } = setup();
    saver.schedule(doc("a"));
    const restoring = saver.restorePrev("les_1");
    await vi.advanceTimersByTimeAsync(800);
    const flushed = saver.flush();
    await vi.advanceTimersByTimeAsync(0);
    expect(calls).toHaveLength(0);
    restores[0].resolve(previous);
    expect((await restoring).title).toBe("Bản trước");
    await flushed;
    await vi.runAllTimersAsync();
    expect(calls).toHaveLength(0);
    expect(saver.hasPending()).toBe(false);
    expect(saver.status.kind).toBe("idle");
  });

  const refusals = [
    { code: "E_CORRUPT", message: "Bản dự phòng cũng không dùng được" },
    { code: "E_BUSY", message: "Đang lưu sổ khác" },
    { code: "E_NOT_FOUND", message: "Chưa có bản lưu trước để khôi phục" },
  ];

  it.each(refusals)("keeps and saves the pending edit when the core refuses the restore ($code)", async (refusal) => {
    const { saver, calls, restores } = setup();
    saver.schedule(doc("a"));
    const restoring = saver.restorePrev("les_1");
    // Closing the tab while the restore is under way saves the edit once the core has refused.
    const closing = saver.flush();
    await vi.advanceTimersByTimeAsync(0);
    restores[0].reject(refusal);
    await expect(restoring).rejects.toEqual(refusal);
    await vi.advanceTimersByTimeAsync(0);
    expect(calls).toHaveLength(1);
    expect((await sent(calls[0])).title).toBe("a");
    calls[0].done.resolve(ok);
    await closing;
    expect(saver.hasPending()).toBe(false);
    expect(saver.status.kind).toBe("saved");
  });

  it("never sends a save that failed during the restore again over the restored document", async () => {
    const { saver, calls, restores } = setup();
    saver.schedule(doc("a"));
    await vi.advanceTimersByTimeAsync(800);
    const restoring = saver.restorePrev("les_1");
    calls[0].done.reject({ code: "E_IO", message: "Lỗi đọc ghi tệp" });
    await vi.advanceTimersByTimeAsync(0);
    expect(restores).toHaveLength(1);
    restores[0].resolve(previous);
    await restoring;
    await saver.flush();
    await vi.runAllTimersAsync();
    expect(calls).toHaveLength(1);
    expect(saver.hasPending()).toBe(false);
  });

  it("saves again the document of a save that failed during a restore the core refused", async () => {
    const { saver, calls, restores } = setup();
    saver.schedule(doc("a"));
    await vi.advanceTimersByTimeAsync(800);
    const restoring = saver.restorePrev("les_1");
    calls[0].done.reject({ code: "E_IO", message: "Lỗi đọc ghi tệp" });
    await vi.advanceTimersByTimeAsync(0);
    restores[0].reject(refusals[0]);
    await expect(restoring).rejects.toEqual(refusals[0]);
    await vi.advanceTimersByTimeAsync(0);
    expect(calls).toHaveLength(2);
    expect((await sent(calls[1])).title).toBe("a");
  });
});

describe("openingNotice", () => {
  it("joins the notices of a migrated, recovered lesson with dropped assets", () => {
    expect(openingNotice({ json: "", migratedFrom: 1, recoveredFrom: "prev", droppedAssets: 2 })).toBe(
      "Đã nâng cấp sổ từ phiên bản 1. Bản gốc được giữ ở lesson.v1.bak.json. Đã khôi phục bản lưu gần nhất sau lần đóng bất thường. 2 tài nguyên hỏng không đọc được và đã bỏ qua.",
    );
    expect(openingNotice({ json: "", migratedFrom: null, recoveredFrom: null, droppedAssets: 0 })).toBe("");
  });
});
