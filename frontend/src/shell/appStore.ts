// The application state shared by the screens (in memory, not persisted).

import { createStore } from "zustand/vanilla";
import { messageOf, type AppError } from "./appError";
import type { Folder, LessonMeta, UpdateCheckResult } from "./commandTypes";
import { addToast, type Toast, type ToastKind } from "./toasts";

export type ModalId =
  | "settings" | "delete-data" | "nvidia" | "ai" | "web" | "new-lesson" | "formula" | "feedback" | "review";

export interface OpenTab {
  id: string;
  title: string;
}

export interface TabSnapshot {
  doc: unknown;
  zoom: number;
  panX: number;
  panY: number;
}

/** The autosave's state, shown in the title bar. */
export type SaveStatus =
  | { kind: "idle" }
  | { kind: "dirty" }
  | { kind: "saving" }
  | { kind: "saved"; atMs: number; checksum: string }
  | { kind: "error"; error: AppError };

export function saveStatusText(status: SaveStatus): string {
  switch (status.kind) {
    case "idle":
      return "Đã lưu trên máy";
    case "dirty":
      return "Chưa lưu…";
    case "saving":
      return "Đang lưu…";
    case "saved":
      return "Đã lưu";
    case "error":
      return "Chưa lưu được: " + messageOf(status.error);
  }
}

export interface AppState {
  lessons: LessonMeta[];
  /** True once the first library refresh has finished. */
  libraryLoaded: boolean;
  /** Until then, the first lessons of its list once they have arrived, for the gallery's first page. */
  lessonsHead: LessonMeta[];
  folders: Folder[];
  trash: LessonMeta[];
  currentFolder: string | null;
  drawerOpen: boolean;
  openTabs: OpenTab[];
  activeTabId: string | null;
  tabSnapshots: Record<string, TabSnapshot>;
  ribbonTab: string;
  ribbonCollapsed: boolean;
  drawDetached: boolean;
  outlineOpen: boolean;
  outlineTab: string;
  showRuler: boolean;
  commandSearchOpen: boolean;
  saveHistoryOpen: boolean;
  updatePopoverOpen: boolean;
  updateInfo: UpdateCheckResult | null;
  updateChecking: boolean;
  updateInstalling: boolean;
  presenting: boolean;
  assistantOpen: boolean;
  modal: ModalId | null;
  feedbackDraft: unknown;
  saveStatus: SaveStatus;
  error: AppError | null;
  toasts: Toast[];
}

export interface AppActions {
  set(fields: Partial<AppState>): void;
  openModal(modal: ModalId | null): void;
  setSaveHistoryOpen(open: boolean): void;
  setUpdatePopoverOpen(open: boolean): void;
  pushToast(kind: ToastKind, text: string): void;
  dismissToast(id: number): void;
}

export const INITIAL_APP_STATE: AppState = {
  lessons: [],
  libraryLoaded: false,
  lessonsHead: [],
  folders: [],
  trash: [],
  currentFolder: null,
  drawerOpen: false,
  openTabs: [],
  activeTabId: null,
  tabSnapshots: {},
  ribbonTab: "draw",
  ribbonCollapsed: false,
  drawDetached: false,
  outlineOpen: true,
  outlineTab: "pages",
  showRuler: true,
  commandSearchOpen: false,
  saveHistoryOpen: false,
  updatePopoverOpen: false,
  updateInfo: null,
  updateChecking: false,
  updateInstalling: false,
  presenting: false,
  assistantOpen: false,
  modal: null,
  feedbackDraft: null,
  saveStatus: { kind: "idle" },
  error: null,
  toasts: [],
};

export function createAppStore() {
  let nextToastId = 0;
  return createStore<AppState & AppActions>((set) => ({
    ...INITIAL_APP_STATE,
    set: (fields) => set(fields),
    // Any dialog other than feedback drops a pending feedback draft.
    openModal: (modal) =>
      set((s) => ({ modal, feedbackDraft: modal === "feedback" ? s.feedbackDraft : null })),
    // The save-history and update popovers never show together.
    setSaveHistoryOpen: (open) =>
      set((s) => ({ saveHistoryOpen: open, updatePopoverOpen: open ? false : s.updatePopoverOpen })),
    setUpdatePopoverOpen: (open) =>
      set((s) => ({ updatePopoverOpen: open, saveHistoryOpen: open ? false : s.saveHistoryOpen })),
    pushToast: (kind, text) => set((s) => ({ toasts: addToast(s.toasts, { id: ++nextToastId, kind, text }) })),
    dismissToast: (id) => set((s) => ({ toasts: s.toasts.filter((t) => t.id !== id) })),
  }));
}

export type AppStore = ReturnType<typeof createAppStore>;
