import { describe, expect, it } from "vitest";
import type { BackupSummary } from "../shell/commandTypes";
import { backupFileName, backupMessage, confirmsErase, restoreMessage, type BackupEntry } from "./accountTexts";

const summary = (skipped: number): BackupSummary => ({
  skipped: Array.from({ length: skipped }, (_, i) => `les_${i}`),
  lessons: 3,
  folders: 2,
  assets: 5,
  bytes: 100,
});

describe("backup messages by entry point", () => {
  const cases: Array<[BackupEntry, number, "ok" | "error", string]> = [
    ["command", 0, "ok", "Đã sao lưu 3 sổ."],
    ["command", 1, "error", "Đã sao lưu 3 sổ, bỏ qua 1 sổ hỏng."],
    ["settings", 0, "ok", "Đã sao lưu 3 sổ, 2 thư mục."],
    ["settings", 2, "error", "Đã sao lưu 3 sổ, 2 thư mục. Bỏ qua 2 sổ hỏng không đọc được: chưa nên xoá dữ liệu."],
    ["forced", 0, "ok", "Đã sao lưu 3 sổ, 2 thư mục."],
    ["forced", 1, "error", "Đã sao lưu 3 sổ, 2 thư mục. Bỏ qua 1 sổ hỏng không đọc được."],
  ];
  it.each(cases)("%s with %i skipped", (entry, skipped, kind, text) => {
    expect(backupMessage(entry, summary(skipped))).toEqual({ kind, text });
  });

  it("restore names the renamed lessons only from Settings, and only when there are some", () => {
    const restored = { lessonsRestored: 4, lessonsRenamed: 1, foldersRestored: 1, assetsRestored: 7 };
    expect(restoreMessage("library", restored)).toBe("Đã khôi phục 4 sổ (7 tài nguyên).");
    expect(restoreMessage("settings", restored)).toBe("Đã khôi phục 4 sổ (1 sổ trùng được đổi tên).");
    expect(restoreMessage("settings", { ...restored, lessonsRenamed: 0 })).toBe("Đã khôi phục 4 sổ.");
  });
});

describe("the full erase's confirmation", () => {
  const cases: Array<[string, boolean]> = [
    ["XOÁ", true],
    ["XÓA", true],
    ["  XOÁ \n", true],
    ["XOÁ".normalize("NFD"), true],
    ["XÓA".normalize("NFD"), true],
    ["xoá", false],
    ["XOA", false],
    ["X O Á", false],
    ["XOÁ!", false],
    ["", false],
  ];
  it.each(cases)("%j → %s", (typed, accepted) => expect(confirmsErase(typed)).toBe(accepted));
});

describe("the backup's file name", () => {
  it("takes the UTC date, not the local one", () => {
    const zone = process.env.TZ;
    process.env.TZ = "Asia/Ho_Chi_Minh";
    try {
      // 23:30 UTC is already the next morning in UTC+7; 06:30 there is still the day before in UTC.
      const late = new Date("2025-05-01T23:30:00Z");
      expect(late.getDate()).toBe(2);
      expect(backupFileName(late)).toBe("Tavella-2025-05-01.tavellabackup");
      expect(backupFileName(new Date("2025-05-01T06:30:00+07:00"))).toBe("Tavella-2025-04-30.tavellabackup");
    } finally {
      if (zone === undefined) delete process.env.TZ;
      else process.env.TZ = zone;
    }
  });
});
