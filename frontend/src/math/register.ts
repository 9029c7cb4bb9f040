// Wires the mathematics widgets in: their kind in the board's widget layer, and the actions that
// place a graph frame or a calculator (run by the quick search and the "Toán & 3D" tab).
import { boardSession } from "../board/boardService";
import { registerWidgetKind } from "../board/widgets";
import { appendItem } from "../doc/document";
import { registerKindPainter } from "../export/painters";
import { SLOTS } from "../shell/actionSlots";
import { lessonShown, type Services } from "../shell/services";
import { newCalculator, newGraphItem } from "./items";
import { MathWidgets } from "./MathWidgets";
import { paintCalculator, paintGraph, paintVarTable } from "./paint";

export const GRAPH_PLACE = { x: 120, y: 120 };
export const CALCULATOR_PLACE = { x: 680, y: 120 };

export function registerMath(services: Services): void {
  registerWidgetKind(MathWidgets);
  registerKindPainter("graphs", { paint: (g, board) => board.graphs.forEach((item) => paintGraph(g, item)) });
  registerKindPainter("varTables", { paint: (g, board) => board.varTables.forEach((item) => paintVarTable(g, item)) });
  registerKindPainter("calculators", { paint: (g, board) => board.calculators.forEach((item) => paintCalculator(g, item)) });
  const shown = () => lessonShown(services);
  const engine = () => boardSession(services).engine;
  services.actions.register(
    {
      key: SLOTS.graph,
      predicate: shown,
      perform: () => engine().commit(appendItem(engine().doc, "graphs", newGraphItem(GRAPH_PLACE.x, GRAPH_PLACE.y))),
    },
    {
      key: SLOTS.calculator,
      predicate: shown,
      perform: () => engine().commit(appendItem(engine().doc, "calculators", newCalculator(CALCULATOR_PLACE.x, CALCULATOR_PLACE.y))),
    },
  );
}
