// A network peer of the walks run as one of the build's test programs: it prints one JSON line
// when ready, then answers one line per command written to its stdin.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { createInterface } from "node:readline";
import { TAVELLA_BIN } from "./harness.js";

export async function startLinePeer(program) {
  const dir = mkdtempSync(join(tmpdir(), `${program}-`));
  const proc = spawn(join(dirname(TAVELLA_BIN), program), [dir], { stdio: ["pipe", "pipe", "inherit"] });
  const lines = createInterface({ input: proc.stdout });
  const waiting = [];
  lines.on("line", (line) => waiting.shift()?.(line));
  const next = () => new Promise((resolve) => waiting.push(resolve));
  const failed = new Promise((_, reject) => proc.on("exit", (code) => reject(new Error(`${program} ended with ${code}`))));
  failed.catch(() => undefined);
  const ready = JSON.parse(await Promise.race([next(), failed]));
  return {
    ready,
    /** Writes one command line and resolves with the peer's answer line. */
    async send(line) {
      const reply = next();
      proc.stdin.write(line + "\n");
      return Promise.race([reply, failed]);
    },
    async close() {
      proc.stdin.end();
      await new Promise((resolve) => (proc.exitCode !== null ? resolve() : proc.on("exit", resolve)));
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
