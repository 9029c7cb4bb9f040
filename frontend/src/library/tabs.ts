// The document tabs as plain values: which tab comes next when one closes, and title updates.

import type { OpenTab } from "./ports";

/** Adds a tab, or updates the title of the one already open for that lesson. */
export function upsertTab(tabs: readonly OpenTab[], tab: OpenTab): OpenTab[] {
  const index = tabs.findIndex((t) => t.id === tab.id);
  if (index < 0) return [...tabs, tab];
  if (tabs[index].title === tab.title) return tabs.slice();
  const next = tabs.slice();
  next[index] = tab;
  return next;
}

export function retitleTab(tabs: readonly OpenTab[], id: string, title: string): OpenTab[] {
  return tabs.map((t) => (t.id === id && t.title !== title ? { ...t, title } : t));
}

export interface ClosedTabs {
  tabs: OpenTab[];
  /** The tab to activate: the one now at the removed position, else the last; null when none is left. */
  next: string | null;
}

export function closeTab(tabs: readonly OpenTab[], id: string): ClosedTabs {
  const index = tabs.findIndex((t) => t.id === id);
  if (index < 0) return { tabs: tabs.slice(), next: null };
  const rest = tabs.filter((t) => t.id !== id);
  const next = rest[Math.min(index, rest.length - 1)]?.id ?? null;
  return { tabs: rest, next };
}
