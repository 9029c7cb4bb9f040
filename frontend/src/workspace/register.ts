// Wires the workspace in: its actions, and the lasso and presentation bars over the board.
import { registerWidgetKind } from "../board/widgets";
import type { Services } from "../shell/services";
import { LassoBar } from "./LassoBar";
import { PresentBar } from "./PresentBar";
import { registerWorkspaceActions } from "./workspaceActions";

export function registerWorkspace(services: Services): void {
  registerWorkspaceActions(services);
  registerWidgetKind(LassoBar, "overlay");
  registerWidgetKind(PresentBar, "overlay");
}
