// The graph frame widget: head with zoom and delete, the list of functions, and the plot, which
// a drag pans (the view lives in local state during the drag and is committed once at its end).
import { Eye, EyeOff, Plus, Table2, Trash2, X, ZoomIn, ZoomOut } from "lucide-react";
import { useMemo, useRef, useState } from "react";
import type { BoardSession } from "../board/session";
import type { GraphFunction, GraphItem } from "../doc/types";
import { graphLayout, panAnalyses } from "./graphLayout";
import { panView, tableFor, withNewFunction, zoomView } from "./items";
import { LayoutSvg } from "./LayoutSvg";
import { mathTexts as t } from "./mathTexts";
import { prepare } from "./prepared";
import { useDrag } from "./useDrag";
import { add, patch, remove } from "./widgetActions";

export function GraphFrame({ item, session, zoom }: { item: GraphItem; session: BoardSession; zoom: number }) {
  const move = useDrag(zoom, (dx, dy) => patch(session, "graphs", item.id, { x: item.x + dx, y: item.y + dy }));
  const pan = useDrag(zoom, (dx, dy) => patch(session, "graphs", item.id, { view: panView(item.view, dx, dy, item.width, item.height) }));
  const view = pan.delta ? panView(item.view, pan.delta[0], pan.delta[1], item.width, item.height) : item.view;
  // A drag keeps its functions' analyses from frame to frame; at rest the view is analysed itself.
  const panning = pan.delta !== null;
  const analyses = useMemo(() => (panning ? panAnalyses() : undefined), [panning]);
  const layout = useMemo(
    () => graphLayout({ width: item.width, height: item.height, view, functions: item.functions }, analyses),
    [item.width, item.height, view, item.functions, analyses],
  );
  const [dx, dy] = move.delta ?? [0, 0];
  const setFunctions = (functions: GraphFunction[]) => patch(session, "graphs", item.id, { functions });
  const editFunction = (id: string, fields: Partial<GraphFunction>) =>
    setFunctions(item.functions.map((f) => (f.id === id ? { ...f, ...fields } : f)));
  return (
    <div className="math-widget graph-frame" style={{ left: item.x + dx, top: item.y + dy, width: item.width }} onPointerDown={(e) => e.stopPropagation()}>
      <div className="math-head" title={t.moveWidget} {...move.handlers}>
        <span className="math-title">{t.graphTitle}</span>
        <button type="button" aria-label={t.zoomIn} title={t.zoomIn} onPointerDown={(e) => e.stopPropagation()} onClick={() => patch(session, "graphs", item.id, { view: zoomView(item.view, true) })}>
          <ZoomIn size={16} aria-hidden />
        </button>
        <button type="button" aria-label={t.zoomOut} title={t.zoomOut} onPointerDown={(e) => e.stopPropagation()} onClick={() => patch(session, "graphs", item.id, { view: zoomView(item.view, false) })}>
          <ZoomOut size={16} aria-hidden />
        </button>
        <button type="button" aria-label={t.deleteGraph} title={t.deleteGraph} onPointerDown={(e) => e.stopPropagation()} onClick={() => remove(session, "graphs", item.id)}>
          <X size={16} aria-hidden />
        </button>
      </div>
      <ul className="graph-functions">
        {item.functions.map((fn) => (
          <FunctionRow
            key={fn.id}
            fn={fn}
            error={layout.errors.find((e) => e.fnId === fn.id)?.message ?? null}
            onCommit={(expr) => editFunction(fn.id, { expr })}
            onToggle={() => editFunction(fn.id, { hidden: !fn.hidden })}
            onTable={() => add(session, "varTables", tableFor(item, fn.expr))}
            onDelete={() => setFunctions(item.functions.filter((f) => f.id !== fn.id))}
          />
        ))}
      </ul>
      <button type="button" className="graph-add" onClick={() => patch(session, "graphs", item.id, { functions: withNewFunction(item).functions })}>
        <Plus size={14} aria-hidden />
        {t.addFunction}
      </button>
      <div className="graph-plot" title={t.pan} data-testid="graph-plot" {...pan.handlers}>
        <LayoutSvg layout={layout} />
      </div>
    </div>
  );
}

interface RowProps {
  fn: GraphFunction;
  error: string | null;
  onCommit(expr: string): void;
  onToggle(): void;
  onTable(): void;
  onDelete(): void;
}

function FunctionRow({ fn, error, onCommit, onToggle, onTable, onDelete }: RowProps) {
  const [draft, setDraft] = useState<string | null>(null);
  const reverting = useRef(false);
  const text = draft ?? fn.expr;
  const commit = () => {
    if (!reverting.current && draft !== null && draft !== fn.expr) onCommit(draft);
    reverting.current = false;
    setDraft(null);
  };
  const tableable = fn.expr.trim() !== "" && prepare(fn.expr).ok;
  return (
    <li className="graph-function">
      <div className="graph-function-row">
        <span className="graph-swatch" style={{ background: fn.color }} aria-hidden />
        <span className="graph-y">y =</span>
        <input
          aria-label={t.expressionField}
          value={text}
          spellCheck={false}
          onChange={(e) => setDraft(e.target.value)}
          onBlur={commit}
          onKeyDown={(e) => {
            if (e.key === "Enter") commit();
            else if (e.key === "Escape") {
              reverting.current = true;
              e.currentTarget.blur();
            }
          }}
        />
        <button type="button" aria-label={fn.hidden ? t.show : t.hide} title={fn.hidden ? t.show : t.hide} onClick={onToggle}>
          {fn.hidden ? <EyeOff size={15} aria-hidden /> : <Eye size={15} aria-hidden />}
        </button>
        <button type="button" aria-label={t.makeTable} title={t.makeTable} disabled={!tableable} onClick={onTable}>
          <Table2 size={15} aria-hidden />
        </button>
        <button type="button" aria-label={t.deleteFunction} title={t.deleteFunction} onClick={onDelete}>
          <Trash2 size={15} aria-hidden />
        </button>
      </div>
      {error && <div className="math-error">{error}</div>}
    </li>
  );
}
