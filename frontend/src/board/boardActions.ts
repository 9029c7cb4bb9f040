// The board's actions: every control that changes the editor (ribbon, dock, status bar, ring,
// shortcuts, quick search) runs one of these, so a button and its key can never differ.
import { appendItem, currentBoard, isInfinite } from "../doc/document";
import { newId } from "../doc/ids";
import type { BoardSession } from "../board/session";
import type { ToolId } from "../board/tools";
import { isLessonShown } from "../shell/boardMirror";
import type { Services } from "../shell/services";
import type { Action, ActionKey } from "../shell/actions";
import type { BoardEngine } from "./engine";
import type { Style } from "./tools";

const TOOLS: readonly ToolId[] = ["pen", "smart-pen", "highlighter", "eraser", "lasso", "select", "text", "shape", "laser", "pan", "geometry"];

/** The ink of the four colour commands. */
export const COMMAND_COLOURS = {
  "color-black": "#0f172a",
  "color-blue": "#1d4ed8",
  "color-red": "#dc2626",
  "color-yellow": "#facc15",
} as const;

/** Tools that keep their own kind when the ink colour changes; any other gives way to the pen. */
const INK_TOOLS = new Set<ToolId>(["pen", "smart-pen", "highlighter"]);

export const MARGIN_NOTE = { fromRight: 300, y: 96, width: 260, text: "Ghi chú lề…", color: "#1d4ed8", fontSize: 16 } as const;

export const ZOOM_LIMITS = { min: 0.25, max: 4, step: 1.2 } as const;

/** Sets the ink colour, switching to the pen unless an ink tool is active. */
export function setInkColour(engine: BoardEngine, colour: string): void {
  engine.setStyle({ color: colour });
  if (!INK_TOOLS.has(engine.snapshot().tool)) engine.setTool("pen");
}

/** Adds the margin note near the page's top-right corner, in one commit. */
export function addMarginNote(engine: BoardEngine): void {
  const board = currentBoard(engine.doc);
  const { fromRight, y, width, text, color, fontSize } = MARGIN_NOTE;
  engine.commit(appendItem(engine.doc, "texts", { id: newId("tx"), x: board.width - fromRight, y, width, text, color, fontSize }));
}

export function registerBoardActions(services: Services, session: BoardSession): void {
  const engine = session.engine;
  const shown = () => {
    const { activeTabId, openTabs } = services.app.getState();
    return isLessonShown(engine.doc.id, activeTabId, openTabs);
  };
  const selected = () => shown() && engine.snapshot().selectionCount > 0;
  const paged = () => shown() && !isInfinite(engine.doc);
  const hasNext = () => paged() && engine.doc.activePageIndex < engine.doc.pages.length - 1;
  const on = (key: ActionKey, perform: (arg?: string) => void, predicate = shown): Action => ({ key, predicate, perform });
  const zoomBy = (factor: number) =>
    engine.setZoom(Math.min(ZOOM_LIMITS.max, Math.max(ZOOM_LIMITS.min, engine.view.zoom * factor)));
  services.actions.register(
    ...TOOLS.map((id) => on(`tool:${id}`, () => engine.setTool(id))),
    ...Object.entries(COMMAND_COLOURS).map(([name, colour]) => on(`command:${name}`, () => setInkColour(engine, colour))),
    on("ui:ink-color", (colour) => setInkColour(engine, colour ?? "")),
    on("ui:ink-width", (width) => engine.setStyle({ width: Number(width) })),
    on("ui:eraser-mode", (mode) => engine.setStyle({ eraserMode: mode as Style["eraserMode"] })),
    on("ui:shape-kind", (kind) => engine.setStyle({ shapeKind: kind as Style["shapeKind"] })),
    on("command:undo", () => engine.undo()),
    on("command:redo", () => engine.redo()),
    on("command:delete-sel", () => engine.deleteSelection(), selected),
    on("command:clear-selection", () => engine.clearSelection(), selected),
    on("command:add-page", () => engine.addPage()),
    on("command:delete-page", () => engine.deletePage(), () => paged() && engine.doc.pages.length > 1),
    // Nothing past the last page, and nothing in infinite mode.
    on("command:next-page", () => engine.nextPage(), hasNext),
    on("command:previous-page", () => engine.previousPage(), () => paged() && engine.doc.activePageIndex > 0),
    on("command:first-page", () => engine.goToPage(0)),
    on("command:go-to-page", (index) => engine.goToPage(Number(index))),
    on("command:margin-note", () => addMarginNote(engine)),
    on("command:set-paper", (paper) => engine.setPaper(paper ?? "")),
    on("view:fit-page", () => (isInfinite(engine.doc) ? engine.setZoom(1) : engine.fitPage())),
    on("view:zoom-100", () => engine.setZoom(1)),
    on("view:zoom-in", () => zoomBy(ZOOM_LIMITS.step)),
    on("view:zoom-out", () => zoomBy(1 / ZOOM_LIMITS.step)),
    // Argument: "x y" in board units.
    on("view:centre-on", (at) => {
      const [x, y] = (at ?? "").split(" ").map(Number);
      engine.panToPagePoint(x ?? 0, y ?? 0);
    }),
    on("view:set-zoom", (zoom) => engine.setZoom(Number(zoom))),
    on("view:mode-paged", () => engine.setBoardMode("paged")),
    on("view:mode-infinite", () => engine.setBoardMode("infinite")),
    on("ui:rename-lesson", (title) => engine.rename(title ?? "")),
  );
}
