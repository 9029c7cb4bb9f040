// Dragging a classroom tool by its body: every move is a commit of the start position plus the
// pointer displacement divided by the zoom, rounded to whole units, all inside one widget gesture
// of the editor so that the drag is one undo step.
import { useRef, type PointerEvent } from "react";
import type { BoardSession } from "../board/session";

export function useBoardDrag(session: BoardSession, zoom: number, origin: { x: number; y: number }, move: (x: number, y: number) => void) {
  const start = useRef<{ px: number; py: number; x: number; y: number } | null>(null);
  const stop = () => (start.current = null);
  return {
    onPointerDown(e: PointerEvent<Element>) {
      // The board under the tool never sees the press, whether it drags or hits a button.
      e.stopPropagation();
      if (e.button > 0 || (e.target as Element).closest("button, input")) return;
      e.currentTarget.setPointerCapture?.(e.pointerId);
      session.engine.beginGesture();
      start.current = { px: e.clientX, py: e.clientY, x: origin.x, y: origin.y };
    },
    onPointerMove(e: PointerEvent<Element>) {
      const s = start.current;
      if (!s) return;
      move(Math.round(s.x + (e.clientX - s.px) / zoom), Math.round(s.y + (e.clientY - s.py) / zoom));
    },
    onPointerUp: stop,
    onPointerCancel: stop,
  };
}
