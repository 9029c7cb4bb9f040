import { useSyncExternalStore } from "react";
import type { ConstructionTool, ToolState } from "./tool";

export function useToolState(tool: ConstructionTool): ToolState {
  return useSyncExternalStore(tool.subscribe, () => tool.state);
}
