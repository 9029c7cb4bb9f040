// Deflating streams of content chunks, one stream at a time: in a worker of its own when the
// browser has workers (started once, kept for later exports), else here with the same
// CompressionStream.

export interface Deflater {
  /** Hands over a chunk; the caller no longer uses its bytes. */
  write(chunk: Uint8Array<ArrayBuffer>): void;
  /** The deflated bytes of every chunk written. */
  end(): Promise<Uint8Array>;
}

let worker: Worker | null = null;
/** Streams the worker has been asked to end, answered in order. */
const waiting: { resolve(bytes: Uint8Array): void; reject(error: Error): void }[] = [];

function sharedWorker(): Worker {
  if (worker) return worker;
  const started = new Worker(new URL("./deflateWorker.ts", import.meta.url), { type: "module" });
  started.onmessage = (event: MessageEvent<ArrayBuffer>) => waiting.shift()?.resolve(new Uint8Array(event.data));
  started.onerror = (event) => {
    // A failed worker fails what it was asked and is started afresh next time.
    worker = null;
    started.terminate();
    for (const call of waiting.splice(0)) call.reject(new Error(event.message || "deflate worker failed"));
  };
  return (worker = started);
}

function inWorker(): Deflater {
  const w = sharedWorker();
  return {
    write: (chunk) => w.postMessage({ chunk }, [chunk.buffer]),
    end: () =>
      new Promise<Uint8Array>((resolve, reject) => {
        waiting.push({ resolve, reject });
        w.postMessage({ end: true });
      }),
  };
}

function here(): Deflater {
  const compressor = new CompressionStream("deflate");
  const writer = compressor.writable.getWriter();
  const compressed = new Response(compressor.readable).arrayBuffer();
  return {
    write: (chunk) => void writer.write(chunk),
    end: async () => {
      await writer.close();
      return new Uint8Array(await compressed);
    },
  };
}

export const deflater = (): Deflater => (typeof Worker === "function" ? inWorker() : here());
