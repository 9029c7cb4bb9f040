// Keyboard movement in a row of tabs: the arrow keys go to the neighbour (wrapping round), Home and
// End to the ends; the tab moved to is selected and takes the focus.
import type { KeyboardEvent } from "react";

/** The index a key moves to from `index` among `count` tabs, or null for other keys. */
export function tabAfterKey(key: string, index: number, count: number): number | null {
  if (count === 0) return null;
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

/** Key handler for an element with role "tablist": selects and focuses the tab a key moves to. */
export function onTabListKeyDown(event: KeyboardEvent<HTMLElement>, select: (index: number) => void): void {
  const tabs = [...event.currentTarget.querySelectorAll<HTMLElement>('[role="tab"]')];
  const next = tabAfterKey(event.key, tabs.indexOf(event.target as HTMLElement), tabs.length);
  if (next === null) return;
  event.preventDefault();
  select(next);
  tabs[next].focus();
}
