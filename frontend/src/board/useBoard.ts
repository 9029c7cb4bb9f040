import { useSyncExternalStore } from "react";
import type { BoardSession, BoardState } from "./session";

export function useBoard(session: BoardSession): BoardState {
  return useSyncExternalStore(session.subscribe, () => session.current);
}
