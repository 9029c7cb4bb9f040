// The presentation bar: pen, laser and eraser, undo, the pages, and the way out. While it shows,
// page keys change pages and the page is fitted to the screen on entry and on resize.
import { useEffect, useLayoutEffect } from "react";
import { ChevronLeft, ChevronRight, Eraser, Laser, LogOut, Pen, Undo2 } from "lucide-react";
import type { BoardSession } from "../board/session";
import type { WidgetLayerProps } from "../board/widgets";
import { useApp } from "../shell/hooks";
import { useBoard } from "../board/useBoard";
import { isEditableTarget } from "../shell/shortcuts";
import { useServices } from "../shell/services";
import { Control } from "./Control";
import { runControl } from "./dispatcher";
import { presentStep } from "./presentKeys";
import { workspaceTexts as W } from "./workspaceTexts";

/** Shown while presenting. */
export function PresentBar({ session }: WidgetLayerProps) {
  const presenting = useApp((s) => s.presenting);
  return presenting ? <Bar session={session} /> : null;
}

function Bar({ session }: { session: BoardSession }) {
  const services = useServices();
  const { snapshot, doc } = useBoard(session);

  // The neighbouring pages' ink is drawn while the teacher speaks, so that a page change shows
  // the whole page at once.
  useEffect(() => session.engine.prepareNeighbours(), [session, doc.pages, snapshot.pageIndex, snapshot.zoom]);

  // Focus goes back to where it was (the control that started presenting) when it ends.
  useLayoutEffect(() => {
    const before = document.activeElement as HTMLElement | null;
    return () => before?.focus?.();
  }, []);

  useEffect(() => {
    const fit = () => runControl(services, "view:fit-page");
    fit();
    const onKey = (event: KeyboardEvent) => {
      if (isEditableTarget(event.target) || services.actions.available("ui:ring-key")) return;
      // Space on a focused button presses the button.
      if (event.key === " " && (event.target as HTMLElement | null)?.closest?.("button")) return;
      const step = presentStep(event);
      if (step === 0) return;
      event.preventDefault();
      runControl(services, step > 0 ? "command:next-page" : "command:previous-page");
    };
    window.addEventListener("keydown", onKey);
    window.addEventListener("resize", fit);
    return () => {
      window.removeEventListener("keydown", onKey);
      window.removeEventListener("resize", fit);
    };
  }, [services]);

  return (
    <div className="present-bar" role="toolbar" aria-label={W.presentBar} onPointerDown={(e) => e.stopPropagation()}>
      <Control action="tool:pen" label="Bút viết (P)" icon={Pen} iconOnly pressed={snapshot.tool === "pen"} />
      <Control action="tool:laser" label="Bút laser (không lưu nét)" icon={Laser} iconOnly pressed={snapshot.tool === "laser"} />
      <Control action="tool:eraser" label="Tẩy (E)" icon={Eraser} iconOnly pressed={snapshot.tool === "eraser"} />
      <Control action="command:undo" label={W.presentUndo} icon={Undo2} iconOnly />
      {snapshot.mode === "paged" && (
        <>
          <Control action="command:previous-page" label="Trang trước" icon={ChevronLeft} iconOnly />
          <span className="present-page" data-testid="present-page">{`${snapshot.pageIndex + 1} / ${snapshot.pageCount}`}</span>
          <Control action="command:next-page" label="Trang sau" icon={ChevronRight} iconOnly />
        </>
      )}
      <Control action="view:leave-presentation" label={W.presentExit} icon={LogOut} iconOnly />
    </div>
  );
}
