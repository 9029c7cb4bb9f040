// The narrow views of the shell, the editor and the lesson service that the library operations use.
// Each is small so that tests can stand in for it and the shell's real objects fit it as they are.

import type { Folder, LessonMeta, LessonSaveHistory } from "../shell/commandTypes";

export type { Folder, LessonMeta, LessonSaveHistory, RevisionInfo } from "../shell/commandTypes";
export type { BoardPage, LessonDocument } from "../doc/types";

/** The commands the library screens send, with their arguments and results. */
export interface LibraryCommands {
  library_list: [{ folderId: string | null; all: boolean }, LessonMeta[]];
  library_search: [{ query: string }, LessonMeta[]];
  folder_list: [Record<string, never>, Folder[]];
  folder_create: [{ parentId: string | null; name: string }, unknown];
  folder_rename: [{ id: string; name: string }, unknown];
  folder_delete: [{ id: string }, unknown];
  lesson_move: [{ id: string; folderId: string | null }, unknown];
  lesson_pin: [{ id: string; pinned: boolean }, unknown];
  lesson_trash: [{ id: string }, unknown];
  lesson_untrash: [{ id: string }, unknown];
  lesson_delete_forever: [{ id: string }, unknown];
  trash_list: [Record<string, never>, LessonMeta[]];
  lesson_save_history: [{ id: string }, LessonSaveHistory];
}

export type LibraryCall = <K extends keyof LibraryCommands>(
  name: K,
  args: LibraryCommands[K][0],
) => Promise<LibraryCommands[K][1]>;

/** The least a lesson document must have for the library: its id and title. */
export interface DocLike {
  id: string;
  title: string;
}

/** The lesson service (autosave and lesson commands). */
export interface LessonService<Doc extends DocLike> {
  flushOrThrow(): Promise<void>;
  hasPending(): boolean;
  /** Drops the pending edit and waits for a save under way to end; nothing is written after. */
  abandon(): Promise<void>;
  /** Sets the save status to idle (after loading a document that is already on disk). */
  markIdle(): void;
  /** Records the folder later saves of this lesson go to. */
  setFolder(lessonId: string, folderId: string | null): void;
  open(id: string): Promise<{ doc: Doc; notice: string }>;
  create(title: string, paper: string, folderId: string | null, coverId?: string): Promise<Doc>;
  /** Saves a copy of a sample lesson as a new lesson of the user's own. */
  createFromDemo(demo: Doc, folderId: string | null): Promise<Doc>;
  /** Swaps in the previous revision; the lesson's pending edit is dropped only once the core has restored. */
  restorePrev(id: string): Promise<Doc>;
}

export interface View {
  zoom: number;
  panX: number;
  panY: number;
}

/** The board editor as far as tabs need it. */
export interface EditorPort<Doc extends DocLike> {
  doc(): Doc;
  isPlaceholder(): boolean;
  load(doc: Doc): void;
  loadPlaceholder(): void;
  view(): View;
  setView(view: View): void;
}

export interface OpenTab {
  id: string;
  title: string;
}

export interface TabSnapshot<Doc> extends View {
  doc: Doc;
}

/** The part of the application store the library keeps. */
export interface LibraryState<Doc> {
  lessons: LessonMeta[];
  folders: Folder[];
  trash: LessonMeta[];
  currentFolder: string | null;
  openTabs: OpenTab[];
  activeTabId: string | null;
  tabSnapshots: Record<string, TabSnapshot<Doc>>;
}

export interface StorePort<S> {
  getState(): S;
  setState(fields: Partial<S>): void;
}

export type ToastKind = "ok" | "info" | "error";

/** How the operations talk to the teacher. */
export interface Feedback {
  confirm(question: string): Promise<boolean>;
  prompt(title: string, initial?: string): Promise<string | null>;
  toast(kind: ToastKind, text: string): void;
  /** Shows any failure as an error toast. */
  fail(failure: unknown): void;
}

