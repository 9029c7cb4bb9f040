// The AI peer of the walks (the build's `tavella-ai-peer`): a fake provider over HTTPS with a test
// CA and a private keyring session, driven line by line, and the test executable's arguments that
// point the core at it.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { createInterface } from "node:readline";
import { TAVELLA_BIN } from "./harness.js";

export async function startAiPeer() {
  const dir = mkdtempSync(join(tmpdir(), "tavella-ai-peer-"));
  const proc = spawn(join(dirname(TAVELLA_BIN), "tavella-ai-peer"), [dir], { stdio: ["pipe", "pipe", "inherit"] });
  const lines = createInterface({ input: proc.stdout });
  const waiting = [];
  lines.on("line", (line) => waiting.shift()?.(line));
  const next = () => new Promise((resolve) => waiting.push(resolve));
  const failed = new Promise((_, reject) => proc.on("exit", (code) => reject(new Error(`tavella-ai-peer ended with ${code}`))));
  failed.catch(() => undefined);
  const ready = JSON.parse(await Promise.race([next(), failed]));
  const send = async (line) => {
    const reply = next();
    proc.stdin.write(line + "\n");
    return Promise.race([reply, failed]);
  };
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
    async close() {
      proc.stdin.end();
      await new Promise((resolve) => (proc.exitCode !== null ? resolve() : proc.on("exit", resolve)));
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
