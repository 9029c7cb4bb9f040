// Worker that deflates a page's content as it is written, with the browser's CompressionStream,
// so that compressing runs beside the writing instead of on the page's main thread.
type Message = { chunk: Uint8Array<ArrayBuffer> } | { end: true };

const compressor = new CompressionStream("deflate");
const writer = compressor.writable.getWriter();
const compressed = new Response(compressor.readable).arrayBuffer();

self.onmessage = async (event: MessageEvent<Message>) => {
  const message = event.data;
  if ("chunk" in message) {
    void writer.write(message.chunk);
    return;
  }
  await writer.close();
  const bytes = await compressed;
  postMessage(bytes, { transfer: [bytes] });
};
