import { useCallback, useSyncExternalStore } from "react";
import { useServices } from "./services";
import type { ActionKey } from "./actions";

/** Whether an action is registered; re-renders when actions are added. */
export function useHasAction(): (key: ActionKey) => boolean {
  const { actions } = useServices();
  const version = useSyncExternalStore(
    (onChange) => actions.subscribe(onChange),
    () => actions.version,
  );
  return useCallback((key: ActionKey) => actions.has(key), [actions, version]);
}
