// A button that runs one registered action through the dispatcher. It exists only while its
// action is registered (no control that does nothing) and is disabled while the action does not
// apply; the parent re-renders it whenever the board or the app store changes.
import type { LucideIcon } from "lucide-react";
import type { ActionKey } from "../shell/actions";
import { useServices } from "../shell/services";
import { useHasAction } from "../shell/useActions";
import { runControl } from "./dispatcher";

interface Props {
  action: ActionKey;
  label: string;
  arg?: string;
  /** A toggle's state, or whether a tool is the active one. */
  pressed?: boolean;
  icon?: LucideIcon;
  /** Shows the icon alone; the label stays the accessible name and the tooltip. */
  iconOnly?: boolean;
  title?: string;
  className?: string;
}

export function Control({ action, label, arg, pressed, icon: Icon, iconOnly = false, title, className }: Props) {
  const services = useServices();
  const hasAction = useHasAction();
  if (!hasAction(action)) return null;
  const classes = [className, Icon && !iconOnly ? "with-icon" : "", pressed ? "active" : ""].filter(Boolean).join(" ");
  return (
    <button
      type="button"
      className={classes || undefined}
      aria-pressed={pressed}
      aria-label={iconOnly ? label : undefined}
      title={title ?? (iconOnly ? label : undefined)}
      disabled={!services.actions.available(action)}
      data-action={action}
      onClick={() => runControl(services, action, arg)}
    >
      {Icon && <Icon size={16} aria-hidden="true" />}
      {!iconOnly && label}
    </button>
  );
}

/** Whether any of the actions is registered: a group of controls shows only then. */
export function useAnyAction(): (keys: readonly ActionKey[]) => boolean {
  const hasAction = useHasAction();
  return (keys) => keys.some(hasAction);
}
