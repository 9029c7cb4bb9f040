// The variation-table widget: a draggable head naming the function and interval, and the table.
import { X } from "lucide-react";
import { useMemo } from "react";
import type { BoardSession } from "../board/session";
import type { VarTableItem } from "../doc/types";
import { functionBody } from "./expression";
import { formatNumber } from "./format";
import { LayoutSvg } from "./LayoutSvg";
import { mathTexts as t } from "./mathTexts";
import { varTableLayout } from "./tableLayout";
import { useDrag } from "./useDrag";
import { patch, remove } from "./widgetActions";

const bound = (v: number) => formatNumber(Math.round(v * 100) / 100);

/** "Bảng biến thiên y = x^2 trên [−2; 5]". */
export function tableTitle(item: VarTableItem): string {
  return `${t.tableTitle} y = ${functionBody(item.expr).trim()} trên [${bound(item.xMin)}; ${bound(item.xMax)}]`;
}

export function VarTableWidget({ item, session, zoom }: { item: VarTableItem; session: BoardSession; zoom: number }) {
  const move = useDrag(zoom, (dx, dy) => patch(session, "varTables", item.id, { x: item.x + dx, y: item.y + dy }));
  const layout = useMemo(() => varTableLayout(item.expr, item.xMin, item.xMax, item.width), [item.expr, item.xMin, item.xMax, item.width]);
  const [dx, dy] = move.delta ?? [0, 0];
  return (
    <div className="math-widget var-table" style={{ left: item.x + dx, top: item.y + dy, width: item.width }} onPointerDown={(e) => e.stopPropagation()}>
      <div className="math-head" title={t.moveWidget} {...move.handlers}>
        <span className="math-title">{tableTitle(item)}</span>
        <button type="button" aria-label={t.deleteTable} title={t.deleteTable} onPointerDown={(e) => e.stopPropagation()} onClick={() => remove(session, "varTables", item.id)}>
          <X size={16} aria-hidden />
        </button>
      </div>
      {layout.errors.length > 0 ? <div className="math-error">{layout.errors[0].message}</div> : <LayoutSvg layout={layout} />}
    </div>
  );
}
