// The page's side of the ink worker: one worker for the page, started on first use, and the jobs
// it runs. Without workers that can draw (no OffscreenCanvas, a worker that fails to load or
// reports failure) there is none, and sheets are drawn on the main thread as before. It also
// draws pictures of strokes as PNG files (the recognition picture), off the main thread.
import type { ShapeItem, StrokeItem } from "../doc/types";
import { keepOutlines, strokesWithoutOutline } from "./draw";
import { inkTransfer, packInk, type InkJob, type InkOutlines, type InkPicture, type InkPiece } from "./inkJob";

export interface InkListener {
  piece(piece: InkPiece): void;
  /** The worker cannot draw: the job's remaining ink is to be drawn on the main thread. */
  failed(): void;
}

export class InkClient {
  private readonly listeners = new Map<number, InkListener>();
  private readonly pictures = new Map<number, { resolve(png: Uint8Array): void; reject(error: Error): void }>();
  private readonly outlineJobs = new Map<number, { resolve(answer: InkOutlines): void; reject(error: Error): void }>();
  private lastJob = 0;
  private broken = false;

  constructor(private readonly worker: Worker) {
    worker.onmessage = (event: MessageEvent<InkPiece | InkPicture | InkOutlines | { failed: number }>) => {
      if ("failed" in event.data) return this.fail();
      if ("flat" in event.data) {
        const answer = event.data;
        this.outlineJobs.get(answer.job)?.resolve(answer);
        this.outlineJobs.delete(answer.job);
        return;
      }
      if ("png" in event.data) {
        const { job, png } = event.data;
        this.pictures.get(job)?.resolve(new Uint8Array(png));
        this.pictures.delete(job);
        return;
      }
      const piece = event.data;
      const listener = this.listeners.get(piece.job);
      if (!listener) return piece.bitmap.close();
      listener.piece(piece);
    };
    worker.onerror = () => this.fail();
  }

  get usable(): boolean {
    return !this.broken;
  }

  /** Starts drawing `strokes` after `shapes` at `transform` on a bitmap of `size`; returns the job. */
  build(size: { width: number; height: number }, transform: InkJob["transform"], shapes: readonly ShapeItem[], strokes: readonly StrokeItem[], listener: InkListener): number {
    const job = ++this.lastJob;
    this.listeners.set(job, listener);
    const message = packInk(job, size, transform, shapes, strokes);
    this.worker.postMessage(message, inkTransfer(message));
    return job;
  }

  /**
   * `strokes` drawn as they are at `transform` on a white sheet of `size`, as PNG bytes. Fails
   * when the worker cannot draw; the caller then draws on the main thread.
   */
  picture(size: { width: number; height: number }, transform: InkJob["transform"], strokes: readonly StrokeItem[]): Promise<Uint8Array> {
    if (!("convertToBlob" in OffscreenCanvas.prototype)) return Promise.reject(new Error("no PNG encoder in workers"));
    const job = ++this.lastJob;
    const message: InkJob = { ...packInk(job, size, transform, [], strokes), picture: true };
    return new Promise((resolve, reject) => {
      this.pictures.set(job, { resolve, reject });
      this.worker.postMessage(message, inkTransfer(message));
    });
  }

  /** The outlines of `strokes`, made in the worker (already made for the sheet it drew last). */
  outlines(strokes: readonly StrokeItem[]): Promise<Float32Array[]> {
    const job = ++this.lastJob;
    const message: InkJob = { ...packInk(job, { width: 0, height: 0 }, [1, 0, 0], [], strokes), outlines: true };
    return new Promise<InkOutlines>((resolve, reject) => {
      this.outlineJobs.set(job, { resolve, reject });
      this.worker.postMessage(message, inkTransfer(message));
    }).then(({ flat, ends }) => Array.from(ends, (end, i) => flat.subarray(i === 0 ? 0 : ends[i - 1], end)));
  }

  stop(job: number): void {
    if (this.listeners.delete(job)) this.worker.postMessage({ stop: job });
  }

  private fail(): void {
    this.broken = true;
    this.worker.terminate();
    const listeners = [...this.listeners.values()];
    this.listeners.clear();
    for (const listener of listeners) listener.failed();
    const pictures = [...this.pictures.values()];
    this.pictures.clear();
    for (const picture of pictures) picture.reject(new Error("the ink worker cannot draw"));
    const outlineJobs = [...this.outlineJobs.values()];
    this.outlineJobs.clear();
    for (const call of outlineJobs) call.reject(new Error("the ink worker cannot draw"));
  }
}

let shared: InkClient | null | undefined;

/** The page's ink worker, or null where workers cannot draw. */
export function inkClient(): InkClient | null {
  if (shared === undefined) {
    const capable = typeof Worker !== "undefined" && typeof OffscreenCanvas !== "undefined" && "transferToImageBitmap" in OffscreenCanvas.prototype;
    shared = capable ? new InkClient(new Worker(new URL("./inkWorker.ts", import.meta.url), { type: "module" })) : null;
  }
  return shared?.usable ? shared : null;
}

/**
 * Makes the outlines of pen strokes ready for drawing on the main thread (an export's), in the
 * ink worker: those of the sheet it drew last are already made there. Without a worker, or
 * should it fail, they are made as they are drawn.
 */
export async function prepareOutlines(strokes: readonly StrokeItem[]): Promise<void> {
  const client = inkClient();
  const missing = strokesWithoutOutline(strokes);
  if (!client || missing.length === 0) return;
  const outlines = await client.outlines(missing).catch(() => null);
  if (outlines) keepOutlines(missing, outlines);
}
