// Window-level events: flushing on close, and recording errors nothing else caught.

import { messageOf, toAppError } from "./appError";

export const FLUSH_REQUEST_EVENT = "app://flush-request";

export interface CloseDeps {
  flushOrThrow(): Promise<void>;
  confirm(question: string): Promise<boolean>;
  closeWindow(): void;
}

/**
 * Handles a close request: flush, then close; when the flush fails, close only if the user
 * agrees to lose the unsaved changes. A request that arrives while one runs is ignored.
 */
export function createCloseHandler(deps: CloseDeps): () => Promise<void> {
  let running = false;
  return async () => {
    if (running) return;
    running = true;
    try {
      await deps.flushOrThrow();
      deps.closeWindow();
    } catch (failure) {
      const message = messageOf(toAppError(failure));
      const discard = await deps.confirm(
        "Chưa lưu được sổ: " + message + " Đóng app và bỏ các thay đổi chưa lưu?",
      );
      if (discard) deps.closeWindow();
    } finally {
      running = false;
    }
  };
}

export type RecordError = (module: string, code: string, detail: string) => void;

/** The interface file an error came from ("window" when unknown). */
export function moduleOfError(filename: string | undefined): string {
  const name = (filename ?? "").split(/[?#]/)[0]!.split("/").pop() ?? "";
  return name === "" ? "window" : name;
}

function failureMessage(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  if (typeof failure === "object" && failure !== null && typeof (failure as { message?: unknown }).message === "string") {
    return (failure as { message: string }).message;
  }
  return "";
}

const REPEAT_WINDOW_MS = 60_000;
const REPORTS_PER_START = 10;

/**
 * Passes on the same report at most once a minute and ten reports in all until the next start,
 * so that an error thrown on every frame cannot rewrite the crash file sixty times a second.
 */
export function limitErrorReports(record: RecordError, now: () => number = Date.now): RecordError {
  const lastSent = new Map<string, number>();
  let sent = 0;
  return (module, code, detail) => {
    const key = `${module}\u0000${code}\u0000${detail}`;
    const at = now();
    const last = lastSent.get(key);
    if (sent >= REPORTS_PER_START || (last !== undefined && at - last < REPEAT_WINDOW_MS)) return;
    lastSent.set(key, at);
    sent += 1;
    record(module, code, detail);
  };
}

/** Options of the React root that report render errors, uncaught ones and those a boundary caught. */
export function renderErrorReporting(record: RecordError) {
  return {
    onUncaughtError: (error: unknown) => record("react", "UNCAUGHT_RENDER_ERROR", failureMessage(error) || "Render error"),
    onCaughtError: (error: unknown) => record("react", "CAUGHT_RENDER_ERROR", failureMessage(error) || "Render error"),
  };
}

/** Records uncaught errors and unhandled rejections; recording itself never throws. */
export function installErrorRecording(target: Window, record: RecordError): () => void {
  const onError = (event: ErrorEvent) =>
    record(moduleOfError(event.filename), "UNCAUGHT_ERROR", event.message || failureMessage(event.error) || "Unhandled error");
  const onRejection = (event: PromiseRejectionEvent) =>
    record("promise", "UNHANDLED_REJECTION", failureMessage(event.reason) || "Promise rejected");
  target.addEventListener("error", onError);
  target.addEventListener("unhandledrejection", onRejection);
  return () => {
    target.removeEventListener("error", onError);
    target.removeEventListener("unhandledrejection", onRejection);
  };
}

interface DesktopBridge {
  postMessage(message: string): void;
}

/** The desktop window's script-message handler, present only inside the desktop shell. */
export function desktopBridge(target: Window): DesktopBridge | null {
  const webkit = (target as unknown as { webkit?: { messageHandlers?: { tavella?: DesktopBridge } } }).webkit;
  return webkit?.messageHandlers?.tavella ?? null;
}

/**
 * Desktop: the shell announces a close with the flush-request event and the page closes the
 * window through the bridge. Browser: the page flushes as it is left (best effort).
 */
export function installCloseHandling(
  target: Window,
  deps: Omit<CloseDeps, "closeWindow">,
): () => void {
  const bridge = desktopBridge(target);
  if (bridge) {
    const onFlushRequest = createCloseHandler({ ...deps, closeWindow: () => bridge.postMessage("close") });
    const listener = () => void onFlushRequest();
    target.addEventListener(FLUSH_REQUEST_EVENT, listener);
    return () => target.removeEventListener(FLUSH_REQUEST_EVENT, listener);
  }
  const onLeave = () => void deps.flushOrThrow().catch(() => undefined);
  target.addEventListener("pagehide", onLeave);
  target.addEventListener("beforeunload", onLeave);
  return () => {
    target.removeEventListener("pagehide", onLeave);
    target.removeEventListener("beforeunload", onLeave);
  };
}
