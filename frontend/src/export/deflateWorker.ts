// Worker that deflates pages' content as it is written, with the browser's CompressionStream, so
// that compressing runs beside the writing instead of on the page's main thread. Streams come one
// after another: each chunk is answered once taken in (the page then writes more), "end" with
// the deflated bytes, and the next stream starts.
import { deflateStream, type WorkerReply } from "./deflate";

type Message = { chunk: Uint8Array<ArrayBuffer> } | { end: true };

const reply = (message: WorkerReply, transfer: Transferable[] = []) => postMessage(message, { transfer });

let stream = deflateStream();
/** Messages are handled one at a time, in order. */
let queue = Promise.resolve();

self.onmessage = (event: MessageEvent<Message>) => {
  const message = event.data;
  queue = queue.then(async () => {
    if ("chunk" in message) {
      await stream.write(message.chunk);
      return reply({ taken: true });
    }
    const ending = stream;
    stream = deflateStream();
    const bytes = await ending.end();
    reply({ deflated: bytes.buffer as ArrayBuffer }, [bytes.buffer]);
  }).catch((error: unknown) => {
    // The page fails the export and starts a new worker.
    reply({ failed: String(error) });
  });
};
