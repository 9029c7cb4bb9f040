// The kinds of widget that features draw in the board's widget layer, over the canvases and
// under the camera's transform. A feature registers its component once at start-up; the board
// renders every registered kind with the current board.
import type { ComponentType } from "react";
import type { BoardPage } from "../doc/types";
import type { BoardSession } from "./session";

export interface WidgetLayerProps {
  session: BoardSession;
  board: BoardPage;
  /** The camera's zoom: widgets convert pointer moves to board units with it. */
  zoom: number;
}

const kinds: ComponentType<WidgetLayerProps>[] = [];

export function registerWidgetKind(kind: ComponentType<WidgetLayerProps>): void {
  if (!kinds.includes(kind)) kinds.push(kind);
}

export function widgetKinds(): readonly ComponentType<WidgetLayerProps>[] {
  return kinds;
}
