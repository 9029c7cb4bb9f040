// Reads a JSON array of analysis requests on stdin and writes the answers as a JSON array on
// stdout, through the front end's own math modules (loaded with Vite's module runner).
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { runnerImport } from "vite";

const entry = fileURLToPath(new URL("../src/math/analyseCli.ts", import.meta.url));
const { module } = await runnerImport(entry, { configFile: false, logLevel: "silent" });
try {
  process.stdout.write(`${JSON.stringify(module.answerAll(JSON.parse(readFileSync(0, "utf8"))))}\n`);
} catch (error) {
  process.stderr.write(`math-analyse: ${error instanceof Error ? error.message : String(error)}\n`);
  process.exitCode = 1;
}
