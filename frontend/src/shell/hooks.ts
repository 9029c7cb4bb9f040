// React bindings for the shell's stores.

import { useStore } from "zustand";
import type { AppActions, AppState } from "./appStore";
import { isLessonShown } from "./boardMirror";
import { useServices } from "./services";
import { settingsStore } from "./settings";
import { lookup, type TextKey } from "./texts";

export function useApp<T>(select: (state: AppState & AppActions) => T): T {
  return useStore(useServices().app, select);
}

/** Looks texts up in the current locale; components re-render when the locale changes. */
export function useT(): (key: TextKey) => string {
  const locale = useStore(settingsStore, (s) => s.locale);
  return (key) => lookup(locale, key);
}

export function useLessonShown(): boolean {
  const services = useServices();
  const docId = useStore(services.board, (s) => s.doc.id);
  const activeTabId = useApp((s) => s.activeTabId);
  const openTabs = useApp((s) => s.openTabs);
  return isLessonShown(docId, activeTabId, openTabs);
}
