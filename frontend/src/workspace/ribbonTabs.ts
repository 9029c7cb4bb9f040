// The ribbon's tab rules: pressing the active tab of an open ribbon collapses it, pressing any
// tab opens it on that tab; arrow keys move along the tab list, wrapping at the ends.

export interface RibbonState {
  ribbonTab: string;
  ribbonCollapsed: boolean;
}

export function pressRibbonTab(state: RibbonState, id: string): RibbonState {
  if (id === state.ribbonTab && !state.ribbonCollapsed) return { ribbonTab: id, ribbonCollapsed: true };
  return { ribbonTab: id, ribbonCollapsed: false };
}

/** The tab index an arrow, Home or End key moves to; null for other keys. */
export function tabAfterArrow(index: number, key: string, count: number): number | null {
  switch (key) {
    case "ArrowRight":
      return (index + 1) % count;
    case "ArrowLeft":
      return (index - 1 + count) % count;
    case "Home":
      return 0;
    case "End":
      return count - 1;
    default:
      return null;
  }
}
