// The floating vertical drawing dock: the drawing tools, colours, widths and the active tool's
// options, movable by its grip and kept inside the window when it is resized.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { GripHorizontal, PanelTop } from "lucide-react";
import type { BoardSession } from "../board/session";
import { Control } from "./Control";
import { StyleControls, ToolControl } from "./Ribbon";
import { keepInside } from "./placement";
import { DOCK_TOOLS, workspaceTexts as W } from "./workspaceTexts";

const START = { x: 16, y: 140 };

export function Dock({ session }: { session: BoardSession }) {
  const panel = useRef<HTMLDivElement>(null);
  const [pos, setPos] = useState(START);
  const drag = useRef<{ x: number; y: number; ox: number; oy: number } | null>(null);
  const returnFocus = useRef<Element | null>(null);

  const inside = (p: { x: number; y: number }) => {
    const box = panel.current?.getBoundingClientRect();
    return keepInside(p, { width: box?.width ?? 0, height: box?.height ?? 0 }, { width: window.innerWidth, height: window.innerHeight });
  };
  useEffect(() => {
    const onResize = () => setPos((p) => inside(p));
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, []);
  // The focus goes back where it was (the switch that detached the dock) when the dock closes.
  useLayoutEffect(() => {
    returnFocus.current = document.activeElement;
    return () => (returnFocus.current as HTMLElement | null)?.focus?.();
  }, []);

  return (
    <div
      ref={panel}
      className="dock"
      role="toolbar"
      aria-orientation="vertical"
      aria-label={W.dock}
      style={{ left: pos.x, top: pos.y }}
      onPointerDown={(e) => e.stopPropagation()}
    >
      <div
        className="dock-grip"
        title={W.dockMove}
        onPointerDown={(e) => {
          e.currentTarget.setPointerCapture?.(e.pointerId);
          drag.current = { x: e.clientX, y: e.clientY, ox: pos.x, oy: pos.y };
        }}
        onPointerMove={(e) => {
          const d = drag.current;
          if (d) setPos(inside({ x: d.ox + e.clientX - d.x, y: d.oy + e.clientY - d.y }));
        }}
        onPointerUp={() => (drag.current = null)}
        onPointerCancel={() => (drag.current = null)}
      >
        <GripHorizontal size={14} aria-hidden="true" />
      </div>
      <Control action="view:toggle-detach-draw" label={W.dockReturn} icon={PanelTop} iconOnly />
      {DOCK_TOOLS.map((entry) => (
        <ToolControl key={entry[0]} session={session} entry={entry} iconOnly />
      ))}
      <StyleControls session={session} />
    </div>
  );
}
