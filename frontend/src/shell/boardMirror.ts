// The small store that mirrors the board editor for the screens.

import { createStore } from "zustand/vanilla";
import type { OpenTab } from "./appStore";

/** Id of the empty document the editor holds while no lesson is open. */
export const PLACEHOLDER_ID = "placeholder";

export interface MirroredDoc {
  id: string;
  title?: string;
}

export interface BoardMirror {
  doc: MirroredDoc;
  /** The editor's last published UI snapshot. */
  ui: unknown;
  /** The last command run from the command dispatcher. */
  lastCommand: string | null;
}

export function createBoardMirror() {
  return createStore<BoardMirror & { set(fields: Partial<BoardMirror>): void }>((set) => ({
    doc: { id: PLACEHOLDER_ID },
    ui: null,
    lastCommand: null,
    set: (fields) => set(fields),
  }));
}

export type BoardMirrorStore = ReturnType<typeof createBoardMirror>;

/** A lesson is shown when the editor holds a real document and a tab is active or none is open. */
export function isLessonShown(docId: string, activeTabId: string | null, openTabs: readonly OpenTab[]): boolean {
  return docId !== PLACEHOLDER_ID && (activeTabId !== null || openTabs.length === 0);
}
