// Constructors of the mathematics items, also used by the assistant to build them.
import { newId } from "../doc/ids";
import type { CalculatorItem, GraphFunction, GraphItem, GraphView, TextItem, VarTableItem } from "../doc/types";

export const FUNCTION_COLORS = ["#2563eb", "#dc2626", "#16a34a", "#9333ea", "#ea580c", "#0891b2"] as const;
export const DEFAULT_EXPRESSION = "x^2 - 2x - 3";
export const DEFAULT_VIEW: GraphView = { xMin: -6.5, xMax: 6.5, yMin: -4.5, yMax: 4.5 };
export const GRAPH_SIZE = { width: 520, height: 360 };
export const TABLE_WIDTH = 520;
/** Half-ranges of a view stay within these bounds when zooming. */
export const HALF_RANGE = { min: 1e-6, max: 1e6 };
const ZOOM_FACTOR = 0.7;

/** The colour of the function at `index` in its frame. */
export function functionColor(index: number): string {
  return FUNCTION_COLORS[index % FUNCTION_COLORS.length];
}

export function newGraphFunction(index: number, expr = ""): GraphFunction {
  return { id: newId("fn"), expr, color: functionColor(index) };
}

export function newGraphItem(x: number, y: number, expr = DEFAULT_EXPRESSION): GraphItem {
  return { id: newId("gr"), x, y, ...GRAPH_SIZE, view: { ...DEFAULT_VIEW }, functions: [newGraphFunction(0, expr)] };
}

/** The frame with an empty function appended in the next colour. */
export function withNewFunction(graph: GraphItem): GraphItem {
  return { ...graph, functions: [...graph.functions, newGraphFunction(graph.functions.length)] };
}

export function newVarTable(x: number, y: number, expr: string, xMin: number, xMax: number): VarTableItem {
  return { id: newId("bt"), x, y, width: TABLE_WIDTH, expr, xMin, xMax };
}

/** Where "Lập bảng biến thiên" places the table of a frame: under the frame and its function list. */
export function tableFor(graph: GraphItem, expr: string): VarTableItem {
  const y = graph.y + 34 + 30 * graph.functions.length + 34 + graph.height + 16;
  return newVarTable(graph.x, y, expr, graph.view.xMin, graph.view.xMax);
}

export function newCalculator(x: number, y: number): CalculatorItem {
  return { id: newId("mt"), x, y, degrees: false, history: [] };
}

/** The view's half-ranges shrunk (factor < 1) or enlarged about its centre, within the bounds. */
export function zoomView(view: GraphView, zoomIn: boolean): GraphView {
  const factor = zoomIn ? ZOOM_FACTOR : 1 / ZOOM_FACTOR;
  const scale = (lo: number, hi: number): [number, number] => {
    const centre = (lo + hi) / 2;
    const half = Math.min(HALF_RANGE.max, Math.max(HALF_RANGE.min, ((hi - lo) / 2) * factor));
    return [centre - half, centre + half];
  };
  const [xMin, xMax] = scale(view.xMin, view.xMax);
  const [yMin, yMax] = scale(view.yMin, view.yMax);
  return { xMin, xMax, yMin, yMax };
}

/** The view moved by a drag of (dx, dy) board units over a frame of the given size. */
export function panView(view: GraphView, dx: number, dy: number, width: number, height: number): GraphView {
  const ux = ((view.xMax - view.xMin) * dx) / width;
  const uy = ((view.yMax - view.yMin) * dy) / height;
  return { xMin: view.xMin - ux, xMax: view.xMax - ux, yMin: view.yMin + uy, yMax: view.yMax + uy };
}

/** The text box "Chèn kết quả vào trang" adds beside a calculator. */
export function resultText(calculator: CalculatorItem): TextItem | null {
  const last = calculator.history[calculator.history.length - 1];
  if (!last) return null;
  return { id: newId("tx"), x: calculator.x + 290, y: calculator.y + 20, width: 320, text: `${last.expr} = ${last.result}`, color: "#0f172a", fontSize: 22 };
}
