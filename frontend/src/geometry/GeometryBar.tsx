// The geometry bar "Dựng hình": the modes, the prompt, and the list of the board's objects with
// their hide and delete buttons. Shown while the geometry tool is active.
import { Trash2 } from "lucide-react";
import { memo, useEffect, useMemo, useRef } from "react";
import type { BoardSession } from "../board/session";
import { useBoard } from "../board/useBoard";
import { currentBoard } from "../doc/document";
import { evaluated } from "./evaluate";
import { objectNames } from "./names";
import { idOf, isHidden } from "./objects";
import { BAR, MODES, promptOf } from "./texts";
import type { ConstructionTool } from "./tool";
import { useToolState } from "./useToolState";

const ObjectRow = memo(function ObjectRow({ id, name, known, hidden, tool }: { id: string | undefined; name: string; known: boolean; hidden: boolean; tool: ConstructionTool }) {
  return (
    <li className={known ? undefined : "undefined"}>
      <span>{name}</span>
      {id !== undefined && (
        <>
          <button type="button" aria-pressed={hidden} onClick={() => tool.setHidden(id, !hidden)}>
            {hidden ? BAR.show : BAR.hide}
          </button>
          <button type="button" aria-label={BAR.remove(name)} title={BAR.remove(name)} onClick={() => tool.remove(id)}>
            <Trash2 size={14} aria-hidden="true" />
          </button>
        </>
      )}
    </li>
  );
});

export function GeometryBar({ session, tool }: { session: BoardSession; tool: ConstructionTool }) {
  const { doc, snapshot } = useBoard(session);
  const state = useToolState(tool);
  const objects = currentBoard(doc).geometry;
  const names = useMemo(() => objectNames(objects, evaluated(objects)), [objects]);
  const bar = useRef<HTMLElement>(null);
  const shown = snapshot.tool === "geometry";
  // The board pans on the wheel from a listener of its own: the list scrolls instead.
  useEffect(() => {
    const el = bar.current;
    if (!el) return;
    const keep = (e: WheelEvent) => e.stopPropagation();
    el.addEventListener("wheel", keep);
    return () => el.removeEventListener("wheel", keep);
  }, [shown]);
  if (!shown) return null;
  const evaluation = evaluated(objects);
  return (
    <section
      ref={bar}
      className="geometry-bar"
      aria-label={BAR.title}
      onPointerDown={(e) => e.stopPropagation()}
      onPointerMove={(e) => e.stopPropagation()}
      onPointerUp={(e) => e.stopPropagation()}
    >
      <h2>{BAR.title}</h2>
      <div className="geometry-modes" role="toolbar">
        {MODES.map(([mode, label]) => (
          <button key={mode} type="button" className={state.mode === mode ? "active" : undefined} aria-pressed={state.mode === mode} onClick={() => tool.setMode(mode)}>
            {label}
          </button>
        ))}
      </div>
      <p className="geometry-prompt" data-testid="geometry-prompt">
        {promptOf(state.mode, state.pending.length)}
      </p>
      <div>
        <button type="button" aria-expanded={state.listOpen} onClick={() => tool.toggleList()}>
          {state.listOpen ? BAR.hideList : BAR.showList(objects.length)}
        </button>
        {state.mode === "move" && state.selected !== null && (
          <button type="button" onClick={() => tool.deleteSelected()}>
            {BAR.deleteSelected}
          </button>
        )}
      </div>
      {state.listOpen &&
        (objects.length === 0 ? (
          <p className="geometry-prompt">{BAR.empty}</p>
        ) : (
          <ul className="geometry-list" data-testid="geometry-list">
            {objects.map((o, i) => (
              <ObjectRow key={`${i}:${idOf(o) ?? ""}`} id={idOf(o)} name={names[i]} known={evaluation.at[i] !== undefined} hidden={isHidden(o)} tool={tool} />
            ))}
          </ul>
        ))}
    </section>
  );
}
