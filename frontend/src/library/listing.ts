// Lines and lists shown for lessons in the gallery and the drawer.

import { folderName } from "./folders";
import type { Folder, LessonMeta } from "./ports";

const shortDate = new Intl.DateTimeFormat("vi-VN", { day: "2-digit", month: "2-digit", year: "numeric" });

/** Page count and date, and in the gallery the folder name when the lesson is in one. */
export function lessonLine(meta: LessonMeta, folders: readonly Folder[] | null): string {
  const line = meta.pageCount + " trang · " + shortDate.format(meta.updatedAtMs);
  const folder = folders ? folderName(folders, meta.folderId) : null;
  return folder === null ? line : line + " · " + folder;
}

/** The lessons of one folder, or all of them, in the order the core listed them. */
export function lessonsIn(lessons: readonly LessonMeta[], folderId: string | null): LessonMeta[] {
  return folderId === null ? lessons.slice() : lessons.filter((l) => l.folderId === folderId);
}
