import { describe, expect, it } from "vitest";
import { LessonSaver, type LessonCommands } from "../board/saver";
import { createDocument } from "../doc/document";
import { AppError } from "../shell/appError";
import type { SaveReceipt } from "../shell/commandTypes";
import { accountFlows, type AccountDeps } from "./flows";

function deferred<T>() {
  let resolve!: (v: T) => void;
  const promise = new Promise<T>((res) => (resolve = res));
  return { promise, resolve };
}

const report = { level: 2, removedRosterNames: 0, removedLessons: 1, secretsCleared: 0, verifiedClean: true, leftovers: [] };

/** The flows over a command log; `answers` gives a command's reply or throws its failure. */
function setup(answers: Record<string, (args: unknown) => unknown> = {}, extra: Partial<AccountDeps> = {}) {
  const log: string[] = [];
  const toasts: string[] = [];
  const deps: AccountDeps = {
    call: (async (name: string, args?: unknown) => {
      log.push(name);
      return answers[name]?.(args) ?? null;
    }) as AccountDeps["call"],
    flush: async () => void log.push("flush"),
    refresh: async () => void log.push("refresh"),
    toast: (kind, text) => void toasts.push(`${kind}: ${text}`),
    clearEditor: async () => void log.push("clearEditor"),
    resetReview: () => void log.push("resetReview"),
    now: () => new Date("2025-05-01T10:00:00Z"),
    ...extra,
  };
  return { flows: accountFlows(deps), log, toasts };
}

describe("backup and restore", () => {
  it("backs up after a flush under the dated name; a cancelled pick ends quietly", async () => {
    let offered = "";
    const picked = setup({
      file_pick_save: (a) => ((offered = (a as { defaultName: string }).defaultName), { token: "t", name: "x", ext: "tavellabackup" }),
      backup_export: () => ({ skipped: ["les_bad"], lessons: 1, folders: 0, assets: 0, bytes: 10 }),
    });
    await picked.flows.backup("command");
    expect(picked.log).toEqual(["flush", "file_pick_save", "backup_export"]);
    expect(offered).toBe("Tavella-2025-05-01.tavellabackup");
    expect(picked.toasts).toEqual(["error: Đã sao lưu 1 sổ, bỏ qua 1 sổ hỏng."]);

    const cancelled = setup({ file_pick_save: () => null });
    await cancelled.flows.backup("settings");
    expect(cancelled.log).toEqual(["flush", "file_pick_save"]);
    expect(cancelled.toasts).toEqual([]);
  });

  it("refreshes the lists after a restore that reached the core, failed too; not after a cancel", async () => {
    const refused = setup({
      file_pick_open: () => ({ token: "t", name: "b.tavellabackup", ext: "tavellabackup" }),
      backup_restore: () => {
        throw new AppError("E_CORRUPT", "Gói sao lưu hỏng");
      },
    });
    await expect(refused.flows.restore("library")).rejects.toThrow("Gói sao lưu hỏng");
    expect(refused.log).toEqual(["flush", "file_pick_open", "backup_restore", "refresh"]);

    const cancelled = setup({ file_pick_open: () => null });
    await cancelled.flows.restore("settings");
    expect(cancelled.log).toEqual(["file_pick_open"]);
  });
});

describe("erase", () => {
  it("level 1 erases the roster only and refreshes", async () => {
    const { flows, log } = setup({ erase_level1: () => ({ ...report, level: 1 }) });
    await flows.erase(1, "");
    expect(log).toEqual(["erase_level1", "refresh"]);
  });

  it("a refused level 2 keeps the rating state and still refreshes", async () => {
    const { flows, log } = setup({
      erase_level2: () => {
        throw new AppError("E_INPUT", "Hãy gõ đúng chữ XOÁ để xác nhận.");
      },
    });
    await expect(flows.erase(2, "xoá")).rejects.toThrow();
    expect(log).toEqual(["clearEditor", "erase_level2", "refresh"]);
  });

  it("level 2 waits for a save in flight and sends no save after the erase", async () => {
    const log: string[] = [];
    const held: Array<ReturnType<typeof deferred<SaveReceipt>>> = [];
    const commands: LessonCommands = {
      save: () => {
        log.push("lesson_save");
        const done = deferred<SaveReceipt>();
        held.push(done);
        return done.promise;
      },
      open: async () => ({ json: "", migratedFrom: null, recoveredFrom: null, droppedAssets: 0 }),
      newId: async () => "les_new",
      restorePrev: async () => "",
    };
    const saver = new LessonSaver(commands);
    const doc = (title: string) => createDocument("les_1", title, "white", 0);
    saver.schedule(doc("a"));
    void saver.flush();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(log).toEqual(["lesson_save"]);
    // An edit made while that save is under way is pending behind it.
    saver.schedule(doc("b"));

    const { flows } = setup(
      { erase_level2: () => (log.push("erase_level2"), report) },
      { clearEditor: () => saver.abandon(), resetReview: () => void log.push("resetReview") },
    );
    const erasing = flows.erase(2, "XOÁ");
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(log).toEqual(["lesson_save"]);
    held[0]!.resolve({ checksumSha256: "c", savedAtMs: 1, strokeCount: 0 });
    await erasing;
    await new Promise((resolve) => setTimeout(resolve, 1000));
    expect(log).toEqual(["lesson_save", "erase_level2", "resetReview"]);
  });
});
