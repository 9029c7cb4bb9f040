// @vitest-environment jsdom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { renderWithServices } from "./renderWithServices";
import { Toasts } from "./Toasts";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("Toasts", () => {
  it("runs one timer at a time, for the oldest toast: 8 s for errors, 4 s otherwise", () => {
    const { services, container } = renderWithServices(<Toasts />);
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
