// Where the Settings, feedback, rating and forced-update dialogs sit in the shell.

import { FeedbackDialogSlot } from "./FeedbackDialog";
import { ForcedUpdateSlot } from "./ForcedUpdateDialog";
import { ReviewDialogSlot } from "./ReviewDialog";
import { SettingsDialogSlot } from "./SettingsDialog";
import "./settings.css";

export function SettingsOverlays() {
  return (
    <>
      <SettingsDialogSlot />
      <FeedbackDialogSlot />
      <ReviewDialogSlot />
      <ForcedUpdateSlot />
    </>
  );
}
