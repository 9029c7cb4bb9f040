// @vitest-environment jsdom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { PreviewBackend } from "./previewBackend";
import { ServicesContext, createServices } from "./services";
import { Toasts } from "./Toasts";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("Toasts", () => {
  it("runs one timer at a time, for the oldest toast: 8 s for errors, 4 s otherwise", () => {
    const services = createServices(new PreviewBackend(), false);
    const container = document.body.appendChild(document.createElement("div"));
    act(() =>
      createRoot(container).render(
        <ServicesContext.Provider value={services}>
          <Toasts />
        </ServicesContext.Provider>,
      ),
    );
    const shown = () => [...container.querySelectorAll(".toast-text")].map((e) => e.textContent);
    act(() => {
      services.app.getState().pushToast("error", "lỗi");
      services.app.getState().pushToast("info", "tin");
    });
    act(() => vi.advanceTimersByTime(7999));
    expect(shown()).toEqual(["lỗi", "tin"]);
    act(() => vi.advanceTimersByTime(1));
    expect(shown()).toEqual(["tin"]);
    // The info toast's 4 s start only now.
    act(() => vi.advanceTimersByTime(3999));
    expect(shown()).toEqual(["tin"]);
    act(() => vi.advanceTimersByTime(1));
    expect(shown()).toEqual([]);
    container.remove();
  });
});
