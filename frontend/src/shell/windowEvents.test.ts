import { describe, expect, it, vi } from "vitest";
import { AppError } from "./appError";
import {
  FLUSH_REQUEST_EVENT,
  createCloseHandler,
  installCloseHandling,
  installErrorRecording,
  limitErrorReports,
  moduleOfError,
  renderErrorReporting,
} from "./windowEvents";

function closeDeps(flush: () => Promise<void>, answer: boolean) {
  return { flushOrThrow: vi.fn(flush), confirm: vi.fn(async () => answer), closeWindow: vi.fn() };
}

describe("close request", () => {
  it("closes once the flush succeeds", async () => {
    const deps = closeDeps(async () => undefined, false);
    await createCloseHandler(deps)();
    expect(deps.confirm).not.toHaveBeenCalled();
    expect(deps.closeWindow).toHaveBeenCalledOnce();
  });

  it.each([
    [true, 1],
    [false, 0],
  ])("asks before discarding when the flush fails (answer %s)", async (answer, closes) => {
    const deps = closeDeps(async () => {
      throw new AppError("E_FULL", "");
    }, answer);
    await createCloseHandler(deps)();
    expect(deps.confirm).toHaveBeenCalledWith(
      "Chưa lưu được sổ: Ổ đĩa đã đầy. Sổ chưa được lưu. Đóng app và bỏ các thay đổi chưa lưu?",
    );
    expect(deps.closeWindow).toHaveBeenCalledTimes(closes);
  });

  it("ignores a second request while the first runs, and accepts one afterwards", async () => {
    let release!: () => void;
    const deps = closeDeps(() => new Promise<void>((resolve) => (release = resolve)), false);
    const handle = createCloseHandler(deps);
    const first = handle();
    await handle();
    expect(deps.flushOrThrow).toHaveBeenCalledOnce();
    release();
    await first;
    void handle();
    expect(deps.flushOrThrow).toHaveBeenCalledTimes(2);
    release();
  });

  it("in the desktop window, answers the flush request and closes through the bridge", async () => {
    const target = new EventTarget() as unknown as Window;
    const postMessage = vi.fn();
    Object.assign(target, { webkit: { messageHandlers: { tavella: { postMessage } } } });
    const flushOrThrow = vi.fn(async () => undefined);
    installCloseHandling(target, { flushOrThrow, confirm: async () => false });
    target.dispatchEvent(new Event(FLUSH_REQUEST_EVENT));
    await vi.waitFor(() => expect(postMessage).toHaveBeenCalledWith("close"));
    expect(flushOrThrow).toHaveBeenCalledOnce();
  });

  it("in a browser, flushes when the page is left", () => {
    const target = new EventTarget() as unknown as Window;
    const flushOrThrow = vi.fn(async () => {
      throw new Error("disk");
    });
    installCloseHandling(target, { flushOrThrow, confirm: async () => false });
    target.dispatchEvent(new Event("pagehide"));
    expect(flushOrThrow).toHaveBeenCalledOnce();
  });
});

describe("error recording", () => {
  it.each([
    ["http://127.0.0.1:5/assets/index-abc.js?v=1", "index-abc.js"],
    ["", "window"],
    [undefined, "window"],
  ])("module of %s is %s", (filename, module) => {
    expect(moduleOfError(filename)).toBe(module);
  });

  it("records uncaught errors and unhandled rejections with their codes and fallbacks", () => {
    const target = new EventTarget() as unknown as Window;
    const record = vi.fn();
    installErrorRecording(target, record);
    const fire = (type: string, fields: object) => target.dispatchEvent(Object.assign(new Event(type), fields));
    fire("error", { message: "boom", filename: "http://x/assets/board.js" });
    fire("error", { message: "", filename: "" });
    fire("unhandledrejection", { reason: new Error("late") });
    fire("unhandledrejection", { reason: 42 });
    expect(record.mock.calls).toEqual([
      ["board.js", "UNCAUGHT_ERROR", "boom"],
      ["window", "UNCAUGHT_ERROR", "Unhandled error"],
      ["promise", "UNHANDLED_REJECTION", "late"],
      ["promise", "UNHANDLED_REJECTION", "Promise rejected"],
    ]);
  });

  it("passes the same report once a minute and ten reports until the next start", () => {
    let now = 0;
    const record = vi.fn();
    const limited = limitErrorReports(record, () => now);
    for (let frame = 0; frame < 120; frame += 1) limited("board", "E", "every frame");
    expect(record).toHaveBeenCalledTimes(1);
    now = 59_999;
    limited("board", "E", "every frame");
    limited("board", "E", "another");
    expect(record).toHaveBeenCalledTimes(2);
    now = 60_000;
    limited("board", "E", "every frame");
    expect(record).toHaveBeenCalledTimes(3);
    for (let i = 0; i < 20; i += 1) limited("board", "E", `distinct ${i}`);
    expect(record).toHaveBeenCalledTimes(10);
  });

  it("reports render errors of the React root, caught or not", () => {
    const record = vi.fn();
    const options = renderErrorReporting(record);
    options.onUncaughtError(new Error("vỡ cây"));
    options.onCaughtError({});
    expect(record.mock.calls).toEqual([
      ["react", "UNCAUGHT_RENDER_ERROR", "vỡ cây"],
      ["react", "CAUGHT_RENDER_ERROR", "Render error"],
    ]);
  });
});
