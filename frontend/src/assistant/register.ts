// Wires the assistant in: "Hỏi AI" from the lasso bar, ring and ribbon ("ask-ai", "pin-ai",
// "summary-card"), and the panel toggled by the header button and Ctrl/Cmd+J.
import { commandKey, SLOTS } from "../shell/actionSlots";
import { lessonShown, type Services } from "../shell/services";
import { assistantOf } from "./assistant";

export function registerAssistant(services: Services): void {
  const shown = () => lessonShown(services);
  const openDialog = () => assistantOf(services).dialog.open();
  services.actions.register(
    ...(["ask-ai", "pin-ai", "summary-card"] as const).map((command) => ({ key: commandKey(command), predicate: shown, perform: openDialog })),
    {
      key: SLOTS.assistant,
      perform: () => services.app.getState().set({ assistantOpen: !services.app.getState().assistantOpen }),
    },
  );
}
