// Starts `tavella --serve` with a private data directory and drives it with
// headless Debian Chromium through playwright-core.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { chromium } from "playwright-core";
import { checkA11y } from "./a11y.js";

export const TAVELLA_BIN = process.env.TAVELLA_BIN ?? new URL("../../build/tavella", import.meta.url).pathname;
/** The build's test executable, beside `tavella`: the same app with its network peers given as arguments. */
export const TEST_SERVER_BIN = join(dirname(TAVELLA_BIN), "tavella-test-server");
export const APP_DIR_NAME = "app.tavella.Tavella";

export const CHROMIUM_ARGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--no-first-run",
  "--disable-quic",
];

/**
 * Starts the core in browser mode. `xdgDataHome` reuses a data home (to
 * restart on the same library); otherwise a new temporary one is made.
 * `testServer` ({ args, env }) starts the test executable with its peers
 * instead of `tavella --serve`; `env` adds to the environment of `tavella --serve`
 * (a private keyring's bus). Resolves once the address line is printed.
 */
export async function startTavella({ xdgDataHome, testServer, env = {} } = {}) {
  const home = xdgDataHome ?? mkdtempSync(join(tmpdir(), "tavella-e2e-"));
  const [bin, args, extraEnv] = testServer
    ? [TEST_SERVER_BIN, testServer.args, testServer.env]
    : [TAVELLA_BIN, ["--serve"], env];
  const proc = spawn(bin, args, {
    env: { ...process.env, ...extraEnv, XDG_DATA_HOME: home, DISPLAY: "", WAYLAND_DISPLAY: "" },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let stderr = "";
  proc.stderr.on("data", (d) => (stderr += d));
  const url = await new Promise((resolve, reject) => {
    let out = "";
    const timer = setTimeout(() => reject(new Error("tavella did not start: " + stderr)), 15000);
    proc.stdout.on("data", (d) => {
      out += d;
      const m = out.match(/^Tavella: (http:\/\/127\.0\.0\.1:\d+\/#k=[0-9a-f]{64})$/m);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    });
    proc.on("exit", (code) => reject(new Error(`tavella exited with ${code}: ${stderr}`)));
  });
  const token = url.split("#k=")[1];
  const origin = url.split("/#")[0];
  const exited = new Promise((resolve) => proc.on("exit", (code, signal) => resolve({ code, signal })));
  return {
    url,
    origin,
    token,
    xdgDataHome: home,
    dataDir: join(home, APP_DIR_NAME),
    proc,
    /** Calls one command from Node, as the page would. */
    async ipc(name, args = {}) {
      const res = await fetch(`${origin}/ipc/${name}`, {
        method: "POST",
        headers: { "content-type": "application/json", "x-tavella-token": token },
        body: JSON.stringify(args),
      });
      const type = res.headers.get("content-type") ?? "";
      const body = type.startsWith("application/json") ? await res.json() : await res.text();
      return { status: res.status, body };
    },
    /** SIGTERM, then waits for the exit; the data home stays unless `remove`. */
    async stop({ remove = false } = {}) {
      if (proc.exitCode === null && proc.signalCode === null) proc.kill("SIGTERM");
      const result = await exited;
      if (remove) rmSync(home, { recursive: true, force: true });
      return result;
    },
  };
}

export async function launchBrowser() {
  const userDataDir = mkdtempSync(join(tmpdir(), "tavella-chromium-"));
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: CHROMIUM_ARGS,
    viewport: { width: 1440, height: 900 },
  });
  return {
    context,
    async close() {
      await context.close();
      rmSync(userDataDir, { recursive: true, force: true });
    },
  };
}

/**
 * A core and a browser page showing it. `checkA11y(label)` runs the
 * accessibility check over the page as shown: call it on every screen,
 * dialog and panel a walk reaches. `close()` ends both and removes the
 * temporary data unless `keepData`.
 */
export async function openApp({ xdgDataHome, testServer, env } = {}) {
  const app = await startTavella({ xdgDataHome, testServer, env });
  const browser = await launchBrowser();
  const page = browser.context.pages()[0] ?? (await browser.context.newPage());
  const pageErrors = [];
  page.on("pageerror", (e) => pageErrors.push(e));
  await page.goto(app.url);
  return {
    app,
    page,
    browser,
    pageErrors,
    checkA11y: (label) => checkA11y(page, label),
    async close({ keepData = false } = {}) {
      await browser.close();
      await app.stop({ remove: !keepData });
    },
  };
}
