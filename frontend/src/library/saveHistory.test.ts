import { describe, expect, it } from "vitest";
import { NO_PREVIOUS_TEXT, revisionSize, revisionTime, saveHistoryView, V1_BACKUP_TEXT } from "./saveHistory";

const revision = {
  updatedAtMs: new Date(2026, 2, 5, 9, 7, 2).getTime(),
  pageCount: 2,
  strokeCount: 14,
  sizeBytes: 5_000,
  checksumSha256: "0123456789abcdef".repeat(4),
};

describe("save history", () => {
  it("formats time, size and checksum on one card", () => {
    expect(saveHistoryView({ current: revision, previous: null, hasV1Backup: false }).current).toEqual({
      checksum: "#01234567",
      line: "05/03 09:07:02 · 2 trang · 14 nét · 5 KB",
    });
  });

  it.each([
    [0, "1 KB"],
    [400, "1 KB"],
    [1_535, "1 KB"],
    [1_536, "2 KB"],
  ])("shows %i bytes as %s", (bytes, shown) => {
    expect(revisionSize(bytes)).toBe(shown);
  });

  it("shows a zero time as just now", () => {
    expect(revisionTime(0)).toBe("Vừa xong");
  });

  it("offers restore only with a previous revision, and mentions the v1 backup", () => {
    const without = saveHistoryView({ current: revision, previous: null, hasV1Backup: true });
    expect(without).toMatchObject({ previous: NO_PREVIOUS_TEXT, canRestore: false, v1Backup: V1_BACKUP_TEXT });
    const withPrev = saveHistoryView({ current: revision, previous: revision, hasV1Backup: false });
    expect(withPrev).toMatchObject({ canRestore: true, v1Backup: null });
    expect(saveHistoryView(null)).toEqual({ current: null, previous: null, canRestore: false, v1Backup: null });
  });
});
