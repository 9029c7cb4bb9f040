// What the save-history popover shows for the current and previous revisions of a lesson.

import type { LessonSaveHistory, RevisionInfo } from "./ports";

export const READING_TEXT = "Đang đọc thông tin bản lưu trên máy…";
export const NO_PREVIOUS_TEXT = "Chưa có bản lưu trước. Tavella tự giữ bản tốt liền trước mỗi khi lưu lượt mới.";
export const V1_BACKUP_TEXT = "Sổ này vẫn giữ bản gốc trước nâng cấp tại lesson.v1.bak.json.";

const two = (n: number) => String(n).padStart(2, "0");

/** Day, month, hour, minute and second as two digits ("05/03 09:07:02"), or "Vừa xong" for 0. */
export function revisionTime(ms: number): string {
  if (ms === 0) return "Vừa xong";
  const d = new Date(ms);
  return `${two(d.getDate())}/${two(d.getMonth() + 1)} ${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
}

export function revisionSize(bytes: number): string {
  return Math.max(1, Math.round(bytes / 1024)) + " KB";
}

export interface RevisionCard {
  checksum: string;
  line: string;
}

export function revisionCard(info: RevisionInfo): RevisionCard {
  return {
    checksum: "#" + info.checksumSha256.slice(0, 8),
    line:
      revisionTime(info.updatedAtMs) + " · " + info.pageCount + " trang · " + info.strokeCount + " nét · " + revisionSize(info.sizeBytes),
  };
}

export interface SaveHistoryView {
  /** null while the history is not known yet. */
  current: RevisionCard | null;
  /** The previous revision, or the text saying there is none; null while unknown. */
  previous: RevisionCard | string | null;
  canRestore: boolean;
  v1Backup: string | null;
}

export function saveHistoryView(history: LessonSaveHistory | null): SaveHistoryView {
  if (history === null) return { current: null, previous: null, canRestore: false, v1Backup: null };
  return {
    current: history.current ? revisionCard(history.current) : null,
    previous: history.previous ? revisionCard(history.previous) : NO_PREVIOUS_TEXT,
    canRestore: history.previous !== null,
    v1Backup: history.hasV1Backup ? V1_BACKUP_TEXT : null,
  };
}
