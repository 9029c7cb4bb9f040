// The geometry bar "Dựng hình": the modes, the prompt, and the list of the board's objects with
// their hide and delete buttons. Shown while the geometry tool is active.
import { Trash2 } from "lucide-react";
import { memo, useEffect, useMemo, useRef, useState } from "react";
import type { BoardSession } from "../board/session";
import { useBoard } from "../board/useBoard";
import { currentBoard } from "../doc/document";
import { evaluated } from "./evaluate";
import { rowWindow } from "./listWindow";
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
          <button type="button" onClick={() => tool.setHidden(id, !hidden)}>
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

interface Row {
  id: string | undefined;
  name: string;
  known: boolean;
  hidden: boolean;
}

const sameRows = (a: readonly Row[], b: readonly Row[]) =>
  a.length === b.length && a.every((r, i) => r.id === b[i].id && r.name === b[i].name && r.known === b[i].known && r.hidden === b[i].hidden);

/** The rows of the last render when they read the same: a drag leaves the list alone. */
function useStableRows(rows: Row[]): Row[] {
  const last = useRef(rows);
  if (!sameRows(last.current, rows)) last.current = rows;
  return last.current;
}

/** The list renders the rows in view only; the window's height bounds how many can be. */
function ObjectList({ rows, tool }: { rows: readonly Row[]; tool: ConstructionTool }) {
  const [scrollTop, setScrollTop] = useState(0);
  const { first, end, padTop, padBottom } = rowWindow(rows.length, scrollTop, window.innerHeight);
  return (
    <ul className="geometry-list" data-testid="geometry-list" style={{ paddingTop: padTop, paddingBottom: padBottom }} onScroll={(e) => setScrollTop(e.currentTarget.scrollTop)}>
      {rows.slice(first, end).map((r, i) => (
        <ObjectRow key={`${first + i}:${r.id ?? ""}`} {...r} tool={tool} />
      ))}
    </ul>
  );
}

export function GeometryBar({ session, tool }: { session: BoardSession; tool: ConstructionTool }) {
  const { doc, snapshot } = useBoard(session);
  const state = useToolState(tool);
  const objects = currentBoard(doc).geometry;
  const rows = useStableRows(
    useMemo(() => {
      const evaluation = evaluated(objects);
      const names = objectNames(objects, evaluation);
      return objects.map((o, i) => ({ id: idOf(o), name: names[i], known: evaluation.at[i] !== undefined, hidden: isHidden(o) }));
    }, [objects]),
  );
  const list = useMemo(() => <ObjectList rows={rows} tool={tool} />, [rows, tool]);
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
        {state.selected !== null && (
          <button type="button" onClick={() => tool.deleteSelected()}>
            {BAR.deleteSelected}
          </button>
        )}
      </div>
      {state.listOpen && (objects.length === 0 ? <p className="geometry-prompt">{BAR.empty}</p> : list)}
    </section>
  );
}
