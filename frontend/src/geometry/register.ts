// Wires the dynamic geometry in: its figures under the board's text boxes, its bar over the board.
import { registerWidgetKind } from "../board/widgets";
import { GeometryOverlay, GeometryWidgets } from "./GeometryWidgets";

export function registerGeometry(): void {
  registerWidgetKind(GeometryWidgets, "under-texts");
  registerWidgetKind(GeometryOverlay, "overlay");
}
