// Keeps the keyboard focus on the page when what held it goes away with a screen or a dialog.
import { useEffect, type DependencyList } from "react";

/** Whether nothing shown holds the focus: the page itself, or an element removed or hidden. */
export function focusLost(doc: Document): boolean {
  const el = doc.activeElement;
  return el === null || el === doc.body || !el.isConnected || el.getClientRects().length === 0;
}

/**
 * After each change of `deps` (the screen shown, the dialog open), once the frame is drawn: when
 * the focus was lost, it goes to the level-one heading of the screen now shown, so that the next
 * Tab starts from there and a screen reader says where the teacher is.
 */
export function useFocusRescue(deps: DependencyList): void {
  useEffect(() => {
    const frame = requestAnimationFrame(() => {
      if (!focusLost(document)) return;
      const heading = [...document.querySelectorAll<HTMLElement>("h1[tabindex]")].find((h) => h.getClientRects().length > 0);
      heading?.focus({ preventScroll: true });
    });
    return () => cancelAnimationFrame(frame);
  }, deps);
}
