// The board's actions, run from the shortcuts, the quick command search and the header.
import type { BoardSession } from "../board/session";
import type { ToolId } from "../board/tools";
import { isLessonShown } from "../shell/boardMirror";
import type { Services } from "../shell/services";
import type { Action, ActionKey } from "../shell/actions";

const TOOLS: readonly ToolId[] = ["pen", "smart-pen", "highlighter", "eraser", "lasso", "select", "text", "shape", "laser", "pan", "geometry"];

export function registerBoardActions(services: Services, session: BoardSession): void {
  const engine = session.engine;
  const shown = () => {
    const { activeTabId, openTabs } = services.app.getState();
    return isLessonShown(engine.doc.id, activeTabId, openTabs);
  };
  const selected = () => shown() && engine.snapshot().selectionCount > 0;
  const on = (key: ActionKey, perform: (arg?: string) => void, predicate = shown): Action => ({ key, predicate, perform });
  services.actions.register(
    ...TOOLS.map((id) => on(`tool:${id}`, () => engine.setTool(id))),
    on("command:undo", () => engine.undo()),
    on("command:redo", () => engine.redo()),
    on("command:delete-sel", () => engine.deleteSelection(), selected),
    on("command:clear-selection", () => engine.clearSelection(), selected),
    on("command:add-page", () => engine.addPage()),
    on("command:next-page", () => engine.nextPage()),
    on("command:first-page", () => engine.goToPage(0)),
    on("view:fit-page", () => engine.fitPage()),
    on("view:zoom-100", () => engine.setZoom(1)),
    on("view:mode-paged", () => engine.setBoardMode("paged")),
    on("view:mode-infinite", () => engine.setBoardMode("infinite")),
    on("ui:rename-lesson", (title) => engine.rename(title ?? "")),
  );
}
