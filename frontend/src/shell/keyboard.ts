// Feeds window key presses through the shortcut table to the registered actions.

import type { ActionKey } from "./actions";
import type { Services } from "./services";
import { resolveShortcut } from "./shortcuts";

const ESCAPE_ACTIONS: ActionKey[] = ["ui:close-ring", "view:leave-presentation", "command:clear-selection"];

/**
 * What Escape does now, in this order: close a popover (command search, save history, update),
 * else close the command ring, else leave presentation, else clear the selection; null if nothing.
 */
export function escapeStep(services: Services): (() => unknown) | null {
  const app = services.app.getState();
  if (app.commandSearchOpen) return () => app.set({ commandSearchOpen: false });
  if (app.saveHistoryOpen) return () => app.setSaveHistoryOpen(false);
  if (app.updatePopoverOpen) return () => app.setUpdatePopoverOpen(false);
  const key = ESCAPE_ACTIONS.find((k) => services.actions.available(k));
  return key ? () => services.actions.run(key) : null;
}

/** Handles one window key press; matched keys lose their browser default. */
export function handleKeyDown(services: Services, event: KeyboardEvent): void {
  const outcome = resolveShortcut(event, {
    dialogOpen: services.app.getState().modal !== null || services.dialogs.store.getState().pending !== null,
    ringOpen: services.actions.available("ui:ring-key"),
  });
  if (!outcome) return;
  let step: (() => unknown) | null = null;
  if ("escape" in outcome) step = escapeStep(services);
  else {
    const [key, arg] = "ringKey" in outcome ? (["ui:ring-key", outcome.ringKey] as const) : [outcome.action];
    if (services.actions.available(key)) step = () => services.actions.run(key, arg);
  }
  if (!step) return;
  event.preventDefault();
  const run = step;
  void services.background(async () => run());
}
