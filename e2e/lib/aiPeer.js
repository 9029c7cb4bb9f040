// The AI peer of the walks (the build's `tavella-ai-peer`): a fake provider over HTTPS with a test
// CA and a private keyring session, driven line by line, and the test executable's arguments that
// point the core at it.
import { startLinePeer } from "./peer.js";

export async function startAiPeer() {
  const { ready, send, close } = await startLinePeer("tavella-ai-peer");
  return {
    key: ready.key,
    /** What `openApp({ testServer })` needs to run the core against this peer. */
    testServer: {
      args: ["--gemini-base", ready.base, "--openai-base", ready.base, "--extra-ca", ready.ca],
      env: { DBUS_SESSION_BUS_ADDRESS: ready.dbus },
    },
    /** The next call is answered with `text`. */
    answer: (text) => send(`answer ${JSON.stringify(text)}`),
    play: (name, ms = 0) => send(`play ${name} ${ms}`),
    /** The request bodies received so far, parsed. */
    seen: async () => JSON.parse(await send("seen")).map((body) => JSON.parse(body)),
    close,
  };
}
