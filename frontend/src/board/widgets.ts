// What features lay over the board, registered once at start-up and rendered by the board with
// the current board: "under-texts" and "widgets" go into the widget layer (board units, moved
// with the camera), below or above the text boxes; "overlay" goes over the board in screen space.
import type { ComponentType } from "react";
import type { BoardPage } from "../doc/types";
import type { BoardSession } from "./session";

export interface WidgetLayerProps {
  session: BoardSession;
  board: BoardPage;
  /** The camera's zoom: widgets convert pointer moves to board units with it. */
  zoom: number;
}

export type WidgetPlace = "under-texts" | "widgets" | "overlay";

const kinds: Record<WidgetPlace, ComponentType<WidgetLayerProps>[]> = { "under-texts": [], widgets: [], overlay: [] };

export function registerWidgetKind(kind: ComponentType<WidgetLayerProps>, place: WidgetPlace = "widgets"): void {
  if (!kinds[place].includes(kind)) kinds[place].push(kind);
}

export function widgetKinds(place: WidgetPlace = "widgets"): readonly ComponentType<WidgetLayerProps>[] {
  return kinds[place];
}
