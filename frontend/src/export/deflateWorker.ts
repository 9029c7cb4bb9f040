// Worker that deflates pages' content as it is written, with the browser's CompressionStream, so
// that compressing runs beside the writing instead of on the page's main thread. Streams come one
// after another: "end" answers with the deflated bytes and starts the next.
type Message = { chunk: Uint8Array<ArrayBuffer> } | { end: true };

function open() {
  const compressor = new CompressionStream("deflate");
  return { writer: compressor.writable.getWriter(), compressed: new Response(compressor.readable).arrayBuffer() };
}

let stream = open();

self.onmessage = async (event: MessageEvent<Message>) => {
  const message = event.data;
  if ("chunk" in message) {
    void stream.writer.write(message.chunk);
    return;
  }
  const { writer, compressed } = stream;
  stream = open();
  await writer.close();
  const bytes = await compressed;
  postMessage(bytes, { transfer: [bytes] });
};
