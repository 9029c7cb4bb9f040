// Deflating streams of content chunks, one stream at a time: in a worker of its own when the
// browser has workers (started once, kept for later exports), else here with the same
// CompressionStream. Writing waits while the compressor is behind by more than a few chunks, so
// that content written faster than it is compressed never piles up in memory.

export interface Deflater {
  /** Hands over a chunk (its buffer is given away); resolves once the compressor can take more. */
  write(chunk: Uint8Array<ArrayBuffer>): Promise<void>;
  /** The deflated bytes of every chunk written. */
  end(): Promise<Uint8Array>;
}

/** Chunks handed over and not yet taken in by the compressor, at most. */
const AHEAD = 2;

export type WorkerReply = { taken: true } | { deflated: ArrayBuffer } | { failed: string };

let worker: Worker | null = null;
/** Streams the worker has been asked to end, answered in order. */
const waiting: { resolve(bytes: Uint8Array): void; reject(error: Error): void }[] = [];
/** Writers waiting for the worker to take in a chunk. */
const taking: (() => void)[] = [];
let ahead = 0;

function sharedWorker(): Worker {
  if (worker) return worker;
  const started = new Worker(new URL("./deflateWorker.ts", import.meta.url), { type: "module" });
  // A failed worker fails what it was asked (writers waiting are let go) and is started afresh next time.
  const fail = (message: string) => {
    worker = null;
    ahead = 0;
    started.terminate();
    for (const release of taking.splice(0)) release();
    for (const call of waiting.splice(0)) call.reject(new Error(message || "deflate worker failed"));
  };
  started.onmessage = (event: MessageEvent<WorkerReply>) => {
    const reply = event.data;
    if ("failed" in reply) return fail(reply.failed);
    if ("taken" in reply) {
      ahead--;
      taking.shift()?.();
    } else waiting.shift()?.resolve(new Uint8Array(reply.deflated));
  };
  started.onerror = (event) => fail(event.message);
  return (worker = started);
}

function inWorker(): Deflater {
  const w = sharedWorker();
  return {
    write(chunk) {
      w.postMessage({ chunk }, [chunk.buffer]);
      return ++ahead > AHEAD ? new Promise<void>((resolve) => taking.push(resolve)) : Promise.resolve();
    },
    end: () =>
      new Promise<Uint8Array>((resolve, reject) => {
        waiting.push({ resolve, reject });
        w.postMessage({ end: true });
      }),
  };
}

/** A deflate stream in this thread; `write` resolves once the compressor has taken the chunk in. */
export function deflateStream(): Deflater {
  const compressor = new CompressionStream("deflate");
  const writer = compressor.writable.getWriter();
  const compressed = new Response(compressor.readable).arrayBuffer();
  return {
    write: (chunk) => writer.write(chunk),
    end: async () => {
      await writer.close();
      return new Uint8Array(await compressed);
    },
  };
}

export const deflater = (): Deflater => (typeof Worker === "function" ? inWorker() : deflateStream());
