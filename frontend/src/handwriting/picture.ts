// The picture of strokes sent to the recogniser (and, for a lasso selection, to the assistant):
// the strokes redrawn in black through the board's pen outline, on white, with a margin, scaled
// so that small writing is enlarged and big writing stays within a bounded picture. The page's
// ink worker draws and encodes it where it can, so the main thread only hands the strokes over.
import { drawStroke } from "../board/draw";
import { inkClient } from "../board/inkClient";
import type { StrokeItem } from "../doc/types";

export const PICTURE_PADDING = 36;

export interface PictureLayout {
  /** Board units → pixels. */
  scale: number;
  width: number;
  height: number;
  /** The strokes' joint box in board units: [minX, minY, maxX, maxY]. */
  box: [number, number, number, number];
}

export function strokesBox(strokes: readonly StrokeItem[]): [number, number, number, number] | null {
  if (strokes.length === 0) return null;
  let [minX, minY, maxX, maxY] = strokes[0].bbox;
  for (const s of strokes) {
    minX = Math.min(minX, s.bbox[0]);
    minY = Math.min(minY, s.bbox[1]);
    maxX = Math.max(maxX, s.bbox[2]);
    maxY = Math.max(maxY, s.bbox[3]);
  }
  return [minX, minY, maxX, maxY];
}

export function pictureLayout(box: [number, number, number, number]): PictureLayout {
  const w = box[2] - box[0];
  const h = box[3] - box[1];
  const margin = 2 * PICTURE_PADDING;
  const base = Math.max(2, h < 110 ? Math.min(3.5, 110 / h) : 2);
  const scale = Math.min(base, 2200 / (w + margin), 1500 / (h + margin));
  return {
    scale,
    width: Math.ceil(Math.max(240, (w + margin) * scale)),
    height: Math.ceil(Math.max(140, (h + margin) * scale)),
    box,
  };
}

/** A stroke as the recogniser sees it: black pen ink of a readable width. */
const pictureStroke = (s: StrokeItem): StrokeItem => ({ ...s, tool: "pen", color: "#000000", width: Math.min(7, Math.max(3.2, s.width)) });

/** Board units → pixels of the picture: scale, then offset. */
const pictureTransform = (layout: PictureLayout): [number, number, number] => [
  layout.scale,
  layout.scale * (PICTURE_PADDING - layout.box[0]),
  layout.scale * (PICTURE_PADDING - layout.box[1]),
];

/** Draws the strokes as the recogniser sees them onto a context of the layout's size. */
export function drawPicture(g: CanvasRenderingContext2D, strokes: readonly StrokeItem[], layout: PictureLayout): void {
  g.fillStyle = "#ffffff";
  g.fillRect(0, 0, layout.width, layout.height);
  g.save();
  const [scale, dx, dy] = pictureTransform(layout);
  g.setTransform(scale, 0, 0, scale, dx, dy);
  for (const s of strokes) drawStroke(g, pictureStroke(s));
  g.restore();
}

/** The strokes as PNG bytes; null when there are none or the picture cannot be made. */
export async function strokesToPng(strokes: readonly StrokeItem[]): Promise<Uint8Array | null> {
  const box = strokesBox(strokes);
  if (!box) return null;
  const layout = pictureLayout(box);
  const worker = inkClient();
  if (worker) {
    try {
      return await worker.picture(layout, pictureTransform(layout), strokes.map(pictureStroke));
    } catch {
      // The worker cannot draw: drawn here instead.
    }
  }
  const canvas = document.createElement("canvas");
  canvas.width = layout.width;
  canvas.height = layout.height;
  const g = canvas.getContext("2d");
  if (!g) return null;
  drawPicture(g, strokes, layout);
  const blob = await new Promise<Blob | null>((resolve) => {
    try {
      canvas.toBlob(resolve, "image/png");
    } catch {
      resolve(null);
    }
  });
  return blob ? new Uint8Array(await blob.arrayBuffer()) : null;
}

/** The picture of a lasso selection, as the assistant sends it. */
export const selectionImage = strokesToPng;
