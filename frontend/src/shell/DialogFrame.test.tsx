// @vitest-environment jsdom
import { act, useState } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, describe, expect, it } from "vitest";
import { DialogFrame } from "./DialogFrame";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

function Harness() {
  const [open, setOpen] = useState(true);
  return (
    <>
      <button id="opener" onClick={() => setOpen(true)}>open</button>
      {open && (
        <DialogFrame title="Cài đặt" onClose={() => setOpen(false)}>
          <p>text</p>
          <input id="first" />
        </DialogFrame>
      )}
    </>
  );
}

let container: HTMLDivElement;

function mount() {
  container = document.body.appendChild(document.createElement("div"));
  const opener = () => document.getElementById("opener") as HTMLButtonElement;
  const root = createRoot(container);
  act(() => root.render(<Harness />));
  return { opener };
}

afterEach(() => container.remove());

const dialog = () => document.querySelector("[role=dialog]");

describe("DialogFrame", () => {
  it("focuses the first field, closes on Escape and gives focus back", () => {
    const { opener } = mount();
    expect(document.activeElement?.id).toBe("first");
    act(() => {
      document.getElementById("first")!.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
    });
    expect(dialog()).toBeNull();
    // Reopen from the opener: closing returns focus to it.
    act(() => opener().focus());
    act(() => opener().click());
    expect(document.activeElement?.id).toBe("first");
    act(() => (document.querySelector("[aria-label='Đóng']") as HTMLButtonElement).click());
    expect(dialog()).toBeNull();
    expect(document.activeElement).toBe(opener());
  });

  it("keeps Tab inside: from the last control to the first and back with Shift", () => {
    mount();
    const close = document.querySelector<HTMLButtonElement>("[aria-label='Đóng']")!;
    const field = document.getElementById("first")!;
    const tab = (from: HTMLElement, shiftKey: boolean) => {
      const event = new KeyboardEvent("keydown", { key: "Tab", shiftKey, bubbles: true, cancelable: true });
      act(() => void from.dispatchEvent(event));
      return event.defaultPrevented;
    };
    expect(tab(field, false)).toBe(true);
    expect(document.activeElement).toBe(close);
    expect(tab(close, true)).toBe(true);
    expect(document.activeElement).toBe(field);
    // Between the ends the browser moves the focus itself.
    expect(tab(field, true)).toBe(false);
    expect(document.activeElement).toBe(field);
  });

  it("closes on a press on the backdrop but not inside the dialog", () => {
    mount();
    const press = (target: Element) =>
      act(() => void target.dispatchEvent(new MouseEvent("mousedown", { bubbles: true })));
    press(dialog()!);
    expect(dialog()).not.toBeNull();
    press(document.querySelector(".dialog-backdrop")!);
    expect(dialog()).toBeNull();
  });
});
