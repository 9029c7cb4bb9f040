// Lays a checked plan out on the lesson: a cursor moves down a column of the current page, to the
// right column or onto a new page when a block would cross the bottom margin. Pure: the same plan
// on the same document gives the same places, so the cards shown with the answer match what is
// applied later. Item records come from their own modules' constructors.
import { appendItem, currentBoard, isInfinite, newTextItem, updateCurrentBoard } from "../doc/document";
import { addPage } from "../doc/pages";
import type { BoardPage, GraphItem, LessonDocument, LooseItem } from "../doc/types";
import { newCircle, newMidpoint, newPoint, newPolygon, newSegment } from "../geometry/build";
import type { GeometryObject } from "../geometry/objects";
import { newCalculator, newGraphFunction, newGraphItem, newVarTable } from "../math/items";
import { newSolid } from "../three/items";
import type { GeometryPlan, PlanAction } from "./plan";
import { shorten } from "./prompt";

export const PLACE = { top: 60, left: 60, right: 640, split: 600, gap: 24, bottom: 24, unit: 40, columnWidth: 520 } as const;
/** Titles of the solids the assistant places when the plan names none. */
const SOLID_TITLES = { pyramid: "Hình chóp S.ABCD", prism: "Lăng trụ", cube: "Hình lập phương", oxyz: "Hệ trục Oxyz" } as const;
/** The cursor is in the top area of a page up to here: a block placed there is never moved on. */
const TOP_AREA = PLACE.top + PLACE.gap;

export interface Card {
  title: string;
  detail: string;
}

const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);
const equation = (expr: string) => `y = ${expr}`;

/** The lowest bottom of the board's content left of the column split (`right` false) or right of it; null when there is none. */
function contentBottom(board: BoardPage, right: boolean): number | null {
  let lowest: number | null = null;
  const add = (x: unknown, bottom: number) => {
    if ((num(x) >= PLACE.split) === right) lowest = Math.max(lowest ?? PLACE.top, bottom);
  };
  for (const g of board.graphs) add(g.x, num(g.y) + num(g.height) + 34 + 30 * g.functions.length);
  for (const t of board.varTables) add(t.x, num(t.y) + 260);
  for (const d of board.threeDItems) add(d.x, num(d.y) + num(d.height));
  for (const t of board.texts) add(t.x, num(t.y) + num(t.fontSize) * 1.5 * Math.max(1, Math.ceil(t.text.length / 40)));
  for (const c of board.calculators) add(c.x, num(c.y) + 320);
  for (const o of board.geometry) if (o.kind === "point") add(o.x, num(o.y) + 30);
  return lowest;
}

/** Text height: 24 per wrapped line of 48 characters, an empty line counting as one. */
const textHeight = (text: string) => 24 * text.split("\n").reduce((n, line) => n + Math.max(1, Math.ceil(line.length / 48)), 0);

/**
 * The scale of a construction, board units per mathematical unit: 40, or less when its span would
 * leave the column (440 units beside its 40-unit indent) or a fresh page (its height under the top
 * margin, less the block's 64 units of padding and the bottom margin).
 */
function geometryUnit(g: GeometryPlan, pageHeight: number): number {
  const xs = g.points.map((p) => p.x);
  const ys = g.points.map((p) => p.y);
  const spanX = Math.max(...xs) - Math.min(...xs);
  const spanY = Math.max(...ys) - Math.min(...ys);
  const roomX = PLACE.columnWidth - 2 * PLACE.unit;
  const roomY = pageHeight - PLACE.top - 64 - PLACE.bottom;
  return Math.min(PLACE.unit, spanX > 0 ? roomX / spanX : PLACE.unit, spanY > 0 ? roomY / spanY : PLACE.unit);
}

function geometryObjects(g: GeometryPlan, x0: number, y0: number, unit: number): GeometryObject[] {
  const minX = Math.min(...g.points.map((p) => p.x));
  const maxY = Math.max(...g.points.map((p) => p.y));
  const ids = new Map<string, string>();
  const out: GeometryObject[] = [];
  const named = (label: string, o: GeometryObject) => {
    ids.set(label, o.id);
    out.push(o);
  };
  for (const p of g.points) named(p.label, newPoint(x0 + 40 + (p.x - minX) * unit, y0 + 20 + (maxY - p.y) * unit, p.label));
  for (const m of g.midpoints) named(m.label, newMidpoint(ids.get(m.a)!, ids.get(m.b)!, m.label));
  for (const [a, b] of g.segments) out.push(newSegment(ids.get(a)!, ids.get(b)!));
  for (const poly of g.polygons) out.push(newPolygon(poly.map((l) => ids.get(l)!)));
  for (const c of g.circles) out.push(newCircle(ids.get(c.center)!, ids.get(c.through)!));
  return out;
}

/** Lays `actions` out on `doc`: the document with everything placed, and a card per step. */
export function layOut(doc: LessonDocument, actions: readonly PlanAction[]): { doc: LessonDocument; cards: Card[] } {
  const cards: Card[] = [];
  const paged = !isInfinite(doc);
  let board = currentBoard(doc);
  const rightStart = () => (contentBottom(board, true) ?? PLACE.top) + PLACE.gap;
  let cursor =
    contentBottom(board, true) !== null
      ? { x: PLACE.right, y: rightStart() }
      : { x: PLACE.left, y: (contentBottom(board, false) ?? PLACE.top) + PLACE.gap };
  /** The frame `add_function` extends: the board's last frame, then the last one placed. */
  let lastGraph: string | null = board.graphs.at(-1)?.id ?? null;
  const position = () => `${doc.activePageIndex + 1}/${doc.pages.length}`;

  const newPageHere = (name?: string) => {
    doc = addPage(doc, name);
    board = currentBoard(doc);
    cursor = { x: PLACE.left, y: PLACE.top };
    lastGraph = null;
  };

  /** Where a block of height `m` goes; moves the cursor past it. */
  const place = (m: number) => {
    if (paged && cursor.y > TOP_AREA && cursor.y + m > board.height - PLACE.bottom) {
      const rightFits = PLACE.right + PLACE.columnWidth <= board.width - PLACE.bottom;
      if (cursor.x === PLACE.left && rightFits && rightStart() + m <= board.height - PLACE.bottom) {
        cursor = { x: PLACE.right, y: rightStart() };
      } else {
        newPageHere();
        cards.push({ title: "Tự động sang trang", detail: `Chuyển sang trang ${position()} để tránh tràn lề` });
      }
    }
    const at = { ...cursor };
    cursor = { x: cursor.x, y: cursor.y + m + PLACE.gap };
    return at;
  };
  const add = <K extends "graphs" | "varTables" | "calculators" | "texts" | "threeDItems">(list: K, item: BoardPage[K][number]) => {
    doc = appendItem(doc, list, item);
    board = currentBoard(doc);
  };
  const addGraph = (functions: string[], view?: GraphItem["view"]) => {
    const at = place(394 + 30 * functions.length);
    const frame = newGraphItem(at.x, at.y);
    const graph: GraphItem = { ...frame, view: view ?? frame.view, functions: functions.map((expr, i) => newGraphFunction(i, expr)) };
    add("graphs", graph);
    lastGraph = graph.id;
  };

  for (const action of actions) {
    switch (action.tool) {
      case "add_page":
        newPageHere(action.name);
        cards.push({ title: "Thêm trang", detail: `Đang ở trang ${position()}` });
        break;
      case "add_graph":
        addGraph(action.functions, action.view);
        cards.push({ title: "Vẽ đồ thị", detail: action.functions.map(equation).join("; ") });
        break;
      case "add_function": {
        const frame = board.graphs.find((g) => g.id === lastGraph);
        if (frame) {
          doc = updateCurrentBoard(doc, (b) => ({
            ...b,
            graphs: b.graphs.map((g) => (g.id === frame.id ? { ...g, functions: [...g.functions, newGraphFunction(g.functions.length, action.expr)] } : g)),
          }));
          board = currentBoard(doc);
          cards.push({ title: "Sửa đồ thị", detail: `Thêm ${equation(action.expr)} vào khung đồ thị có sẵn` });
        } else {
          addGraph([action.expr]);
          cards.push({ title: "Vẽ đồ thị", detail: equation(action.expr) });
        }
        break;
      }
      case "add_var_table": {
        const at = place(240);
        add("varTables", newVarTable(at.x, at.y, action.expr, action.xMin, action.xMax));
        cards.push({ title: "Bảng biến thiên", detail: `${equation(action.expr)} trên [${action.xMin}, ${action.xMax}]` });
        break;
      }
      case "add_solid": {
        const at = place(320);
        const title = action.title ?? SOLID_TITLES[action.preset];
        add("threeDItems", newSolid(at.x, at.y, action.preset, title) as unknown as LooseItem);
        cards.push({ title: "Dựng khối", detail: title });
        break;
      }
      case "add_geometry": {
        const unit = geometryUnit(action, board.height);
        const ys = action.points.map((p) => p.y);
        const at = place((Math.max(...ys) - Math.min(...ys)) * unit + 24 + 40);
        const objects = geometryObjects(action, at.x, at.y, unit);
        doc = updateCurrentBoard(doc, (b) => ({ ...b, geometry: [...b.geometry, ...objects] }));
        board = currentBoard(doc);
        const points = action.points.length + action.midpoints.length;
        cards.push({
          title: "Dựng hình phẳng",
          detail: `${points} điểm, ${action.segments.length} đoạn, ${action.polygons.length} đa giác, ${action.circles.length} đường tròn`,
        });
        break;
      }
      case "add_text": {
        const at = place(textHeight(action.text));
        add("texts", newTextItem(at.x, at.y, 560, action.text, "#1f2937", 16));
        cards.push({ title: "Thêm chữ", detail: shorten(action.text, 70) });
        break;
      }
      case "add_calculator": {
        const at = place(320);
        add("calculators", newCalculator(at.x, at.y));
        cards.push({ title: "Máy tính", detail: "Đã đặt máy tính lên trang" });
        break;
      }
    }
  }
  return { doc, cards };
}
