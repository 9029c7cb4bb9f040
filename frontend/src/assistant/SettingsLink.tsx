// "Mở Cài đặt AI": shown only when an action opens Settings, so it is never a dead button.
import { useServices } from "../shell/services";
import { useHasAction } from "../shell/useActions";
import { OPEN_SETTINGS } from "./texts";

export function SettingsLink() {
  const services = useServices();
  const hasAction = useHasAction();
  if (!hasAction("ui:settings")) return null;
  return (
    <button type="button" onClick={() => void services.background(() => services.actions.run("ui:settings", "ai"))}>
      {OPEN_SETTINGS}
    </button>
  );
}
