// Wires the backup, restore and erase flows to the shell: the library's tabs and lists, the
// rating-prompt state, and the actions of the editor's backup command, restore and erase.

import { librarySession } from "../library/wiring";
import { commandKey, SLOTS } from "../shell/actionSlots";
import type { Services } from "../shell/services";
import { DEFAULT_REVIEW, reviewStore } from "../shell/settings";
import { refreshLibrary } from "../shell/startup";
import { accountFlows, type AccountFlows } from "./flows";

const flows = new WeakMap<Services, AccountFlows>();

/** The one set of account flows of this service set. */
export function accountOf(services: Services): AccountFlows {
  let found = flows.get(services);
  if (!found) {
    const app = services.app;
    found = accountFlows({
      call: services.client.call.bind(services.client) as Services["client"]["call"],
      flush: () => services.saves.flushOrThrow(),
      refresh: () => services.background(() => refreshLibrary(services)),
      toast: (kind, text) => app.getState().pushToast(kind, text),
      clearEditor: () => librarySession(services).closeAllUnsaved(),
      resetReview: () => reviewStore.getState().update(DEFAULT_REVIEW),
      now: () => new Date(),
    });
    flows.set(services, found);
  }
  return found;
}

export function registerAccount(services: Services): void {
  const account = accountOf(services);
  services.actions.register(
    { key: commandKey("backup-pack"), perform: () => account.backup("command") },
    { key: SLOTS.restoreBackup, perform: () => account.restore("library") },
    { key: SLOTS.eraseData, perform: () => services.app.getState().openModal("delete-data") },
  );
}
