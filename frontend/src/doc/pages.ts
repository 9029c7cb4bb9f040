// Page operations of the editor. Which of them are undoable is decided by the engine.
import { currentBoard, newBoard, updateCurrentBoard } from "./document";
import type { BoardMode, LessonDocument } from "./types";

/** Inserts a new page after the active one, on the current board's paper, and shows it. */
export function addPage(doc: LessonDocument, name = `Trang ${doc.pages.length + 1}`): LessonDocument {
  const page = newBoard(name, currentBoard(doc).paper);
  const at = Math.min(doc.activePageIndex, doc.pages.length - 1) + 1;
  const pages = [...doc.pages.slice(0, at), page, ...doc.pages.slice(at)];
  return { ...doc, pages, activePageIndex: at, mode: "paged" };
}

/** Removes the active page; a document always keeps at least one page. */
export function deletePage(doc: LessonDocument): LessonDocument {
  if (doc.pages.length <= 1) return doc;
  const index = Math.min(Math.max(doc.activePageIndex, 0), doc.pages.length - 1);
  const pages = doc.pages.filter((_, i) => i !== index);
  return { ...doc, pages, activePageIndex: Math.min(index, pages.length - 1) };
}

export function goToPage(doc: LessonDocument, n: number): LessonDocument {
  const index = Math.min(Math.max(Math.trunc(n), 0), doc.pages.length - 1);
  if (index === doc.activePageIndex && doc.mode === "paged") return doc;
  return { ...doc, activePageIndex: index, mode: "paged" };
}

export function setBoardMode(doc: LessonDocument, mode: BoardMode): LessonDocument {
  return doc.mode === mode ? doc : { ...doc, mode };
}

export function setPaper(doc: LessonDocument, paper: string): LessonDocument {
  return updateCurrentBoard(doc, (board) => (board.paper === paper ? board : { ...board, paper }));
}

export function renameLesson(doc: LessonDocument, title: string): LessonDocument {
  return doc.title === title ? doc : { ...doc, title };
}
