// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { boardSession } from "../board/boardService";
import type { ToolId } from "../board/tools";
import { createDocument, currentBoard } from "../doc/document";
import { addPage } from "../doc/pages";
import { CommandClient } from "../shell/commandClient";
import { PreviewBackend } from "../shell/previewBackend";
import { createServices } from "../shell/services";
import { dispatch, installDispatcher, NO_LESSON_TEXT } from "./dispatcher";

/** A service set with its board session; `lesson` shows a lesson of `pages` pages. */
function setup({ lesson = true, pages = 1 } = {}) {
  const services = createServices(new CommandClient(new PreviewBackend()), false);
  installDispatcher(services);
  const session = boardSession(services);
  let doc = createDocument("les_1", "T", "white", 0);
  for (let i = 1; i < pages; i++) doc = addPage(doc);
  if (lesson) session.engine.load({ ...doc, activePageIndex: 0 });
  let backups = 0;
  services.actions.register({ key: "command:backup-pack", perform: () => void backups++ });
  return { services, engine: session.engine, backups: () => backups, toasts: () => services.app.getState().toasts };
}

describe("dispatch", () => {
  it("with no lesson shown opens the drawer with a hint for every command but the backup", async () => {
    const { services, engine, backups, toasts } = setup({ lesson: false });
    expect(await dispatch(services, "eraser")).toBe(false);
    expect(engine.snapshot().tool).toBe("pen");
    expect(services.app.getState().drawerOpen).toBe(true);
    expect(toasts().map((t) => [t.kind, t.text])).toEqual([["info", NO_LESSON_TEXT]]);
    expect(services.board.getState().lastCommand).toBe("eraser");

    expect(await dispatch(services, "backup-pack")).toBe(true);
    expect(backups()).toBe(1);
    expect(toasts()).toHaveLength(1);
  });

  it.each<[ToolId, string, ToolId, string]>([
    // [active tool, command, tool after, ink after]
    ["eraser", "color-yellow", "pen", "#facc15"],
    ["lasso", "color-red", "pen", "#dc2626"],
    ["highlighter", "color-yellow", "highlighter", "#facc15"],
    ["smart-pen", "color-blue", "smart-pen", "#1d4ed8"],
    ["pen", "color-black", "pen", "#0f172a"],
  ])("under the %s, %s leaves the %s with ink %s", async (tool, command, toolAfter, ink) => {
    const { services, engine } = setup();
    engine.setTool(tool);
    await dispatch(services, command as "color-red");
    expect(engine.snapshot()).toMatchObject({ tool: toolAfter, color: ink });
  });

  it("records the last command wherever it runs from, the registry included", async () => {
    const { services } = setup();
    await dispatch(services, "lasso");
    expect(services.board.getState().lastCommand).toBe("lasso");
    await services.actions.run("tool:highlighter");
    expect(services.board.getState().lastCommand).toBe("highlighter");
    // Keys that are no command leave it alone.
    await services.actions.run("view:zoom-100");
    expect(services.board.getState().lastCommand).toBe("highlighter");
  });

  it("goes no further than the last page, and nowhere in infinite mode", async () => {
    const { services, engine } = setup({ pages: 2 });
    expect(await dispatch(services, "next-page")).toBe(true);
    expect(engine.doc.activePageIndex).toBe(1);
    expect(await dispatch(services, "next-page")).toBe(false);
    expect(engine.doc.activePageIndex).toBe(1);
    engine.setBoardMode("infinite");
    expect(await dispatch(services, "next-page")).toBe(false);
    expect(engine.doc.mode).toBe("infinite");
  });

  it("adds the margin note at the page's right margin as one undo step", async () => {
    const { services, engine } = setup();
    await dispatch(services, "margin-note");
    const board = currentBoard(engine.doc);
    expect(board.texts).toEqual([
      expect.objectContaining({ x: board.width - 300, y: 96, width: 260, text: "Ghi chú lề…", color: "#1d4ed8", fontSize: 16 }),
    ]);
    await dispatch(services, "undo");
    expect(currentBoard(engine.doc).texts).toEqual([]);
  });

  it("turns a failing command into an error toast when run in the background", async () => {
    const { services, toasts } = setup();
    services.actions.register({ key: "command:export-pdf", perform: () => Promise.reject(new Error("hỏng")) });
    await services.background(() => dispatch(services, "export-pdf"));
    expect(toasts().map((t) => t.kind)).toEqual(["error"]);
  });
});
