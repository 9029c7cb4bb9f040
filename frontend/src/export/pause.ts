// Lets other work run between slices of an export: a task of its own, after which the browser
// paints a frame when one is due (input and frames come before queued tasks).

export function pause(): Promise<void> {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}
