// What the renderer needs to paint one frame.
import type { AssetRef, BoardPage, ShapeItem, StrokeItem } from "../doc/types";
import type { Locale } from "../paper/presets";
import type { Camera } from "./camera";
import type { Box } from "./geometry";

export interface LaserSample {
  x: number;
  y: number;
  t: number;
}

export interface WetState {
  stroke: StrokeItem | null;
  shapePreview: ShapeItem | null;
  lasso: number[] | null;
  eraserAt: { x: number; y: number; r: number } | null;
  /** Trail segments, oldest first. */
  laser: LaserSample[][];
}

export interface Scene {
  board: BoardPage;
  paged: boolean;
  camera: Camera;
  deskColor: string;
  locale: Locale;
  wet: WetState;
  selectionBox: Box | null;
  /** A pointer is drawing or moving the view. */
  inputActive: boolean;
  now: number;
}

export type BackgroundLoader = (asset: AssetRef) => Promise<CanvasImageSource | null>;

export const emptyWet = (): WetState => ({ stroke: null, shapePreview: null, lasso: null, eraserAt: null, laser: [] });
