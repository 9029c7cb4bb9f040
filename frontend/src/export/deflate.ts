// Deflating a stream of content chunks: in a worker of its own when the browser has workers,
// else here with the same CompressionStream.

export interface Deflater {
  /** Hands over a chunk; the caller no longer uses its bytes. */
  write(chunk: Uint8Array<ArrayBuffer>): void;
  /** The deflated bytes of every chunk written. */
  end(): Promise<Uint8Array>;
}

function inWorker(): Deflater {
  const worker = new Worker(new URL("./deflateWorker.ts", import.meta.url), { type: "module" });
  const done = new Promise<Uint8Array>((resolve, reject) => {
    worker.onmessage = (event: MessageEvent<ArrayBuffer>) => resolve(new Uint8Array(event.data));
    worker.onerror = (event) => reject(new Error(event.message || "deflate worker failed"));
  });
  return {
    write: (chunk) => worker.postMessage({ chunk }, [chunk.buffer]),
    end: () => {
      worker.postMessage({ end: true });
      return done.finally(() => worker.terminate());
    },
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
