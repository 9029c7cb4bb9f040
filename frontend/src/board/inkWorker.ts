// Worker that draws the ink of a sheet (shapes, then strokes) on an OffscreenCanvas and hands it
// back a piece at a time as ImageBitmaps, so that a board of thousands of strokes is drawn and
// rasterised without taking the page's main thread. A new job or "stop" ends the one in progress.
// A picture job (the recognition picture of some strokes) is drawn whole on white and answered as
// a PNG file, beside the sheet jobs; an outline job (an export's) is answered with the strokes'
// outlines, those of the sheet last drawn as they were made for it.
import { drawShape, drawStroke, strokeOutline } from "./draw";
import type { StrokeItem } from "../doc/types";
import { strokeCount, unpackStroke, type InkJob, type InkOutlines, type InkPicture, type InkPiece } from "./inkJob";

type Message = InkJob | { stop: number };

/** Work done between two pieces: the page shows progress about this often. */
const PIECE_MS = 100;

let current = 0;
let canvas: OffscreenCanvas | null = null;
/**
 * The strokes of the last job by key. Drawing keeps each stroke's outline with it, so a new
 * scale of the same board only fills the kept outlines again.
 */
let kept = new Map<number, StrokeItem>();

function context(job: InkJob): OffscreenCanvasRenderingContext2D | null {
  if (!canvas || canvas.width !== job.width || canvas.height !== job.height) canvas = new OffscreenCanvas(job.width, job.height);
  const g = canvas.getContext("2d");
  if (!g) return null;
  g.setTransform(1, 0, 0, 1, 0, 0);
  g.clearRect(0, 0, job.width, job.height);
  return g;
}

function run(job: InkJob): void {
  const g = context(job);
  if (!g) {
    postMessage({ failed: job.job });
    return;
  }
  const [scale, dx, dy] = job.transform;
  const ctx = g as unknown as CanvasRenderingContext2D;
  const previous = kept;
  kept = new Map();
  const strokeAt = (i: number) => {
    const key = job.keys[i];
    const stroke = kept.get(key) ?? previous.get(key) ?? unpackStroke(job, i);
    kept.set(key, stroke);
    return stroke;
  };
  let next = -1;
  const piece = () => {
    if (current !== job.job) return;
    g.setTransform(scale, 0, 0, scale, dx, dy);
    const start = performance.now();
    if (next < 0) {
      for (const s of job.shapes) drawShape(ctx, s);
      next = 0;
    }
    const count = strokeCount(job);
    while (next < count && performance.now() - start < PIECE_MS) drawStroke(ctx, strokeAt(next++));
    const bitmap = canvas!.transferToImageBitmap();
    const message: InkPiece = { job: job.job, drawn: next, bitmap };
    postMessage(message, { transfer: [bitmap] });
    if (next < count) setTimeout(piece, 0);
  };
  piece();
}

async function picture(job: InkJob): Promise<void> {
  const sheet = new OffscreenCanvas(job.width, job.height);
  const g = sheet.getContext("2d");
  if (!g) return postMessage({ failed: job.job });
  g.fillStyle = "#ffffff";
  g.fillRect(0, 0, job.width, job.height);
  const [scale, dx, dy] = job.transform;
  g.setTransform(scale, 0, 0, scale, dx, dy);
  const ctx = g as unknown as CanvasRenderingContext2D;
  for (let i = 0; i < strokeCount(job); i++) drawStroke(ctx, unpackStroke(job, i));
  const png = await (await sheet.convertToBlob({ type: "image/png" })).arrayBuffer();
  const message: InkPicture = { job: job.job, png };
  postMessage(message, { transfer: [png] });
}

/** Outlines of pen strokes for the page (an export): those of the sheet last drawn are already made. */
function outlines(job: InkJob): void {
  const made: Float32Array[] = [];
  let total = 0;
  for (let i = 0; i < strokeCount(job); i++) {
    const outline = strokeOutline(kept.get(job.keys[i]) ?? unpackStroke(job, i));
    made.push(outline);
    total += outline.length;
  }
  const flat = new Float32Array(total);
  const ends = new Uint32Array(made.length);
  let at = 0;
  made.forEach((outline, i) => {
    flat.set(outline, at);
    ends[i] = at += outline.length;
  });
  const message: InkOutlines = { job: job.job, flat, ends };
  postMessage(message, { transfer: [flat.buffer, ends.buffer] });
}

self.onmessage = (event: MessageEvent<Message>) => {
  const message = event.data;
  if ("stop" in message) {
    if (current === message.stop) current = 0;
    return;
  }
  if (message.outlines) {
    outlines(message);
    return;
  }
  if (message.picture) {
    picture(message).catch(() => postMessage({ failed: message.job }));
    return;
  }
  current = message.job;
  run(message);
};
