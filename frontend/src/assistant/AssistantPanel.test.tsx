// @vitest-environment jsdom
import { act } from "react";
import { describe, expect, it } from "vitest";
import { renderWithServices } from "../shell/renderWithServices";
import { assistantOf } from "./assistant";
import { AssistantPanel } from "./AssistantPanel";

function type(field: HTMLTextAreaElement, text: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value")!.set!;
  act(() => {
    setter.call(field, text);
    field.dispatchEvent(new Event("input", { bubbles: true }));
  });
}
const enter = (field: HTMLElement, init: KeyboardEventInit = {}) =>
  act(() => void field.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true, ...init })));

describe("the assistant panel's input", () => {
  it("sends on Enter only: not with Shift, not while an input method composes", async () => {
    const { services, container } = renderWithServices(<AssistantPanel />);
    act(() => services.app.getState().set({ assistantOpen: true }));
    const field = container.querySelector<HTMLTextAreaElement>("textarea")!;
    const send = container.querySelector<HTMLButtonElement>("button.primary")!;
    expect(send.disabled).toBe(true);
    const entries = () => assistantOf(services).conversation.store.getState().entries;

    type(field, "Giải phương trình");
    expect(send.disabled).toBe(false);
    enter(field, { isComposing: true });
    enter(field, { shiftKey: true });
    expect(entries()).toEqual([]);
    expect(field.value).toBe("Giải phương trình");

    await act(async () => {
      enter(field);
      await new Promise((resolve) => setTimeout(resolve, 20));
    });
    expect(entries()[0]).toEqual({ kind: "user", text: "Giải phương trình" });
    expect(field.value).toBe("");
    container.remove();
  });
});
