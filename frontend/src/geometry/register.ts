// Wires the dynamic geometry in: its figures under the board's text boxes, its bar over the
// board, and its construction on exported pages.
import { registerWidgetKind } from "../board/widgets";
import { registerKindPainter } from "../export/painters";
import { GeometryOverlay, GeometryWidgets } from "./GeometryWidgets";
import { paintGeometry } from "./paint";

export function registerGeometry(): void {
  registerWidgetKind(GeometryWidgets, "under-texts");
  registerKindPainter("geometry", { paint: paintGeometry });
  registerWidgetKind(GeometryOverlay, "overlay");
}
