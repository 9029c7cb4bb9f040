// One headless Chromium page driven over a bare DevTools pipe. Unlike playwright, this enables
// no Network domain: an attached network inspector keeps and decodes a copy of every response
// body on the page's main thread, which the lesson-opening figure would then count.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { CHROMIUM_ARGS } from "../../e2e/lib/harness.js";

export async function launchPage({ width, height }) {
  const userDataDir = mkdtempSync(join(tmpdir(), "tavella-chromium-"));
  const proc = spawn(
    "/usr/bin/chromium",
    ["--headless", "--remote-debugging-pipe", `--user-data-dir=${userDataDir}`, ...CHROMIUM_ARGS, "about:blank"],
    { stdio: ["ignore", "ignore", "ignore", "pipe", "pipe"] },
  );
  const exited = new Promise((resolve) => proc.on("exit", resolve));
  const [toBrowser, fromBrowser] = [proc.stdio[3], proc.stdio[4]];
  const waiting = new Map();
  const listeners = new Map();
  let nextId = 1;
  let received = "";
  fromBrowser.on("data", (data) => {
    received += data;
    for (let end; (end = received.indexOf("\0")) >= 0; ) {
      const message = JSON.parse(received.slice(0, end));
      received = received.slice(end + 1);
      const call = waiting.get(message.id);
      if (call) {
        waiting.delete(message.id);
        if (message.error) call.reject(new Error(`${call.method}: ${message.error.message}`));
        else call.resolve(message.result);
      } else {
        listeners.get(message.method)?.(message.params);
      }
    }
  });
  // Messages travel as JSON terminated by a NUL byte, in both directions.
  const send = (method, params = {}, sessionId = undefined) =>
    new Promise((resolve, reject) => {
      const id = nextId++;
      waiting.set(id, { method, resolve, reject });
      toBrowser.write(`${JSON.stringify({ id, method, params, sessionId })}\0`);
    });

  let target;
  while (!(target = (await send("Target.getTargets")).targetInfos.find((t) => t.type === "page"))) {
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  const { targetId } = target;
  const { sessionId } = await send("Target.attachToTarget", { targetId, flatten: true });
  const page = (method, params) => send(method, params, sessionId);
  await page("Runtime.enable");
  await page("Emulation.setDeviceMetricsOverride", { width, height, deviceScaleFactor: 1, mobile: false });

  const evaluate = async (fn, ...args) => {
    const expression = `(${fn})(...${JSON.stringify(args)})`;
    const reply = await page("Runtime.evaluate", { expression, awaitPromise: true, returnByValue: true });
    if (reply.exceptionDetails) throw new Error(reply.exceptionDetails.exception?.description ?? reply.exceptionDetails.text);
    return reply.result.value;
  };

  return {
    /** The browser's process id (its helpers are its descendants). */
    pid: proc.pid,
    /** Calls `listener` with the message of each uncaught page error. */
    onError(listener) {
      listeners.set("Runtime.exceptionThrown", ({ exceptionDetails }) => listener(exceptionDetails.exception?.description ?? exceptionDetails.text));
    },
    goto: (url) => page("Page.navigate", { url }),
    /** A real mouse event at (x, y) of the viewport: "mousePressed", "mouseMoved" or "mouseReleased". */
    mouse: (type, x, y) => page("Input.dispatchMouseEvent", { type, x, y, button: "left", buttons: type === "mouseReleased" ? 0 : 1, clickCount: 1 }),
    /**
     * Runs `work` while the browser records a trace of `categories`; returns its result and the
     * trace's events.
     */
    async trace(categories, work) {
      const events = [];
      listeners.set("Tracing.dataCollected", ({ value }) => events.push(...value));
      const complete = new Promise((resolve) => listeners.set("Tracing.tracingComplete", resolve));
      await page("Tracing.start", { traceConfig: { includedCategories: categories }, transferMode: "ReportEvents" });
      const result = await work();
      await page("Tracing.end");
      await complete;
      return { result, events };
    },
    evaluate,
    /** Resolves once `fn` is true in the page, polling; fails after `timeoutMs`. */
    async waitFor(fn, timeoutMs = 30_000) {
      for (const until = Date.now() + timeoutMs; !(await evaluate(fn).catch(() => false)); ) {
        if (Date.now() > until) throw new Error(`page never satisfied ${fn}`);
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
    },
    async close() {
      // Closed through the pipe, the browser ends its helper processes before it exits, so none
      // is still writing into the profile directory when it is removed.
      await send("Browser.close").catch(() => proc.kill());
      await exited;
      rmSync(userDataDir, { recursive: true, force: true, maxRetries: 10 });
    },
  };
}
