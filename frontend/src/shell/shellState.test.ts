import { renderToString } from "react-dom/server";
import { createElement } from "react";
import { describe, expect, it } from "vitest";
import { AppError } from "./appError";
import { createAppStore, saveStatusText } from "./appStore";
import { BrowserTransport } from "./browserTransport";
import { connect, takeToken, TOKEN_STORAGE_KEY } from "./connection";
import { createDialogSlot } from "./dialogSlot";
import { escapeStep } from "./keyboard";
import { PreviewBackend } from "./previewBackend";
import { createServices, useServices } from "./services";
import { CommandClient } from "./commandClient";

describe("toasts", () => {
  it("keep the four most recent of five", () => {
    const app = createAppStore();
    for (const text of ["1", "2", "3", "4", "5"]) app.getState().pushToast("info", text);
    expect(app.getState().toasts.map((t) => t.text)).toEqual(["2", "3", "4", "5"]);
  });

  it("become an error toast with the message when a background action fails", async () => {
    const services = createServices(new CommandClient(new PreviewBackend()), false);
    await services.background(() => services.client.call("lesson_open", { id: "les_missing" }));
    expect(services.app.getState().toasts).toMatchObject([{ kind: "error", text: "Không tìm thấy mục cần mở." }]);
  });
});

describe("app store", () => {
  it("keeps the feedback draft only for the feedback dialog", () => {
    const app = createAppStore();
    app.getState().set({ feedbackDraft: { message: "x" } });
    app.getState().openModal("feedback");
    expect(app.getState().feedbackDraft).toEqual({ message: "x" });
    app.getState().openModal("settings");
    expect(app.getState().feedbackDraft).toBeNull();
  });

  it("never shows the save-history and update popovers together", () => {
    const app = createAppStore();
    app.getState().setSaveHistoryOpen(true);
    app.getState().setUpdatePopoverOpen(true);
    expect(app.getState()).toMatchObject({ saveHistoryOpen: false, updatePopoverOpen: true });
    app.getState().setSaveHistoryOpen(true);
    expect(app.getState()).toMatchObject({ saveHistoryOpen: true, updatePopoverOpen: false });
  });
});

describe("save status", () => {
  it("shows a failed save with the table message when the core gave none", () => {
    expect(saveStatusText({ kind: "error", error: new AppError("E_FULL", "") })).toBe(
      "Chưa lưu được: Ổ đĩa đã đầy. Sổ chưa được lưu.",
    );
  });
});

describe("escape", () => {
  it("closes the command search before anything else, then falls through the chain", async () => {
    const services = createServices(new CommandClient(new PreviewBackend()), false);
    const ran: string[] = [];
    services.actions.register(
      { key: "ui:close-ring", predicate: () => false, perform: () => void ran.push("ring") },
      { key: "view:leave-presentation", perform: () => void ran.push("presentation") },
    );
    services.app.getState().set({ commandSearchOpen: true, updatePopoverOpen: true });
    await escapeStep(services)!();
    expect(services.app.getState()).toMatchObject({ commandSearchOpen: false, updatePopoverOpen: true });
    await escapeStep(services)!();
    await escapeStep(services)!();
    expect(ran).toEqual(["presentation"]);
  });

  it("does nothing when nothing is open", () => {
    expect(escapeStep(createServices(new CommandClient(new PreviewBackend()), false))).toBeNull();
  });
});

describe("confirm and prompt", () => {
  it("answers a confirmation and a prompt, and a newer question cancels an older one", async () => {
    const slot = createDialogSlot();
    const first = slot.confirm("Xoá?");
    const second = slot.prompt("Tên thư mục", "Mới");
    expect(await first).toBe(false);
    slot.store.getState().pending!.answer("Hình học");
    expect(await second).toBe("Hình học");
    const third = slot.confirm("Đóng?");
    slot.store.getState().pending!.answer("ok");
    expect(await third).toBe(true);
    expect(slot.store.getState().pending).toBeNull();
  });
});

describe("token", () => {
  it("moves the fragment token into session storage and clears the address bar", () => {
    const stored = new Map<string, string>();
    const replaced: string[] = [];
    const place = {
      location: { hash: "#k=abc123", pathname: "/", search: "" },
      history: { replaceState: (_d: unknown, _t: string, url?: string | URL | null) => void replaced.push(String(url)) },
      sessionStorage: { getItem: (k: string) => stored.get(k) ?? null, setItem: (k: string, v: string) => void stored.set(k, v) },
    };
    expect(takeToken(place)).toBe("abc123");
    expect(stored.get(TOKEN_STORAGE_KEY)).toBe("abc123");
    expect(replaced).toEqual(["/"]);
    // A reload has no fragment any more and finds the token in session storage.
    expect(takeToken({ ...place, location: { hash: "", pathname: "/", search: "" } })).toBe("abc123");
  });
});

describe("connect", () => {
  const page = (hash: string) =>
    ({
      location: { hash, pathname: "/", search: "" },
      history: { replaceState: () => undefined },
      sessionStorage: { getItem: () => null, setItem: () => undefined },
    }) as unknown as Window;

  it("uses the preview backend only when the development server offers it", () => {
    const preview = new PreviewBackend();
    expect(connect(page(""), () => preview).transport).toBe(preview);
    // The product without a token still talks to the core, which refuses: nothing is kept in memory.
    expect(connect(page(""), null).transport).toBeInstanceOf(BrowserTransport);
    expect(connect(page("#k=ab12"), () => preview).transport).toBeInstanceOf(BrowserTransport);
  });
});

describe("ServicesContext", () => {
  it("fails with its message when a screen is used outside it", () => {
    const Screen = () => {
      useServices();
      return null;
    };
    expect(() => renderToString(createElement(Screen))).toThrow("ServicesContext chưa được cung cấp");
  });
});
