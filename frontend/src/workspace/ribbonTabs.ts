// The ribbon's tab rules: pressing the active tab of an open ribbon collapses it, pressing any
// tab opens it on that tab.

export interface RibbonState {
  ribbonTab: string;
  ribbonCollapsed: boolean;
}

export function pressRibbonTab(state: RibbonState, id: string): RibbonState {
  if (id === state.ribbonTab && !state.ribbonCollapsed) return { ribbonTab: id, ribbonCollapsed: true };
  return { ribbonTab: id, ribbonCollapsed: false };
}
