// The mathematics items of the current board, drawn in the board's widget layer.
import type { WidgetLayerProps } from "../board/widgets";
import { CalculatorWidget } from "./CalculatorWidget";
import { GraphFrame } from "./GraphFrame";
import { VarTableWidget } from "./VarTableWidget";
import "./math.css";

export function MathWidgets({ session, board, zoom }: WidgetLayerProps) {
  return (
    <>
      {board.graphs.map((item) => <GraphFrame key={item.id} item={item} session={session} zoom={zoom} />)}
      {board.varTables.map((item) => <VarTableWidget key={item.id} item={item} session={session} zoom={zoom} />)}
      {board.calculators.map((item) => <CalculatorWidget key={item.id} item={item} session={session} zoom={zoom} />)}
    </>
  );
}
