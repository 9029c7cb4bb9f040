// Wires Settings, the update popover and the feedback dialog to the action registry.

import { createStore } from "zustand/vanilla";
import { SLOTS } from "../shell/actionSlots";
import type { Services } from "../shell/services";
import { openFeedback } from "./feedback";
import { recordPdfExport } from "./rating";
import { checkForUpdate } from "./updates";

/** The Settings section asked for when the dialog opens ("ai"), scrolled to and focused. */
export const requestedSection = createStore<{ section: string | null }>(() => ({ section: null }));

export function registerSettings(services: Services): void {
  const app = () => services.app.getState();
  services.actions.register(
    {
      key: SLOTS.settings,
      perform: (section) => {
        requestedSection.setState({ section: section ?? null });
        app().openModal("settings");
      },
    },
    { key: SLOTS.feedback, perform: () => openFeedback(services) },
    { key: SLOTS.ratingCheck, perform: () => recordPdfExport(services) },
    {
      key: SLOTS.checkUpdate,
      perform: () => {
        app().setUpdatePopoverOpen(true);
        return checkForUpdate(services);
      },
    },
  );
}
