// The backup, restore and erase screens' texts, and the messages built from the core's summaries.

import type { BackupSummary, EraseReport, ErasePreview, RestoreSummary } from "../shell/commandTypes";
import type { ToastKind } from "../shell/toasts";

/** Where a backup was started: the editor's command, Settings, or the forced-update dialog. */
export type BackupEntry = "command" | "settings" | "forced";

/** Where a restore was started: the home gallery or save-history popover, or Settings. */
export type RestoreEntry = "library" | "settings";

export interface Message {
  kind: ToastKind;
  text: string;
}

/** "Tavella-" + the UTC date + ".tavellabackup": the same day wherever the teacher is. */
export function backupFileName(now: Date): string {
  return `Tavella-${now.toISOString().slice(0, 10)}.tavellabackup`;
}

/** The toast after a backup; skipped unreadable lessons make it an error toast at every entry point. */
export function backupMessage(entry: BackupEntry, summary: BackupSummary): Message {
  const skipped = summary.skipped.length;
  const kind: ToastKind = skipped > 0 ? "error" : "ok";
  if (entry === "command") {
    const skippedPart = skipped > 0 ? `, bỏ qua ${skipped} sổ hỏng` : "";
    return { kind, text: `Đã sao lưu ${summary.lessons} sổ${skippedPart}.` };
  }
  const base = `Đã sao lưu ${summary.lessons} sổ, ${summary.folders} thư mục.`;
  if (skipped === 0) return { kind, text: base };
  const advice = entry === "settings" ? ": chưa nên xoá dữ liệu." : ".";
  return { kind, text: `${base} Bỏ qua ${skipped} sổ hỏng không đọc được${advice}` };
}

export function restoreMessage(entry: RestoreEntry, summary: RestoreSummary): string {
  if (entry === "library") return `Đã khôi phục ${summary.lessonsRestored} sổ (${summary.assetsRestored} tài nguyên).`;
  const renamed = summary.lessonsRenamed > 0 ? ` (${summary.lessonsRenamed} sổ trùng được đổi tên)` : "";
  return `Đã khôi phục ${summary.lessonsRestored} sổ${renamed}.`;
}

/** The confirmation words of the full erase: both placements of the accent. */
const CONFIRM_WORDS = new Set(["XOÁ", "XÓA"]);

/** Whether the typed text, trimmed and NFC-normalised, is "XOÁ" or "XÓA". */
export function confirmsErase(typed: string): boolean {
  return CONFIRM_WORDS.has(typed.trim().normalize("NFC"));
}

const count = (n: number | undefined) => (n === undefined ? "…" : String(n));

export const ERASE = {
  title: "Xoá dữ liệu",
  level1: "Mức 1 — Danh sách học sinh",
  level2: "Mức 2 — Toàn bộ dữ liệu trên máy này",
  confirmBefore: "Gõ chữ ",
  confirmWord: "XOÁ",
  confirmAfter: " để xác nhận",
  confirmName: "Gõ XOÁ để xác nhận",
  backupHint: "Nên sao lưu (.tavellabackup) trước khi xoá mức 2.",
  cancel: "Huỷ",
  eraseLevel1: "Xoá danh sách học sinh",
  eraseLevel2: "Xoá toàn bộ dữ liệu",
  erasing: "Đang xoá…",
  clean: "Đã xoá xong và kiểm lại: không còn dấu vết.",
  leftovers: "Đã xoá nhưng còn mục chưa xoá được:",
  close: "Đóng",
} as const;

export function level1Line(preview: ErasePreview | null): string {
  return `Xoá ${count(preview?.rosterNames)} tên học sinh lưu trên máy. Sổ ghi chú giữ nguyên.`;
}

export function level2Line(preview: ErasePreview | null): string {
  return (
    `Xoá ${count(preview?.lessons)} sổ, ${count(preview?.trashed)} sổ trong thùng rác, ` +
    `${count(preview?.rosterNames)} tên học sinh, ${count(preview?.byokKeys)} khoá AI, ` +
    "bộ nhớ đệm 3D và nhật ký. Không thể hoàn tác."
  );
}

/** The counts line of the result view. */
export function eraseCountsLine(report: EraseReport): string {
  const names = `Đã xoá ${report.removedRosterNames} tên học sinh`;
  if (report.level === 1) return `${names}.`;
  return `${names}, ${report.removedLessons} sổ và ${report.secretsCleared} khoá bí mật.`;
}
