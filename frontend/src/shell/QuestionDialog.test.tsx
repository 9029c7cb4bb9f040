// @vitest-environment jsdom
import { act } from "react";
import { describe, expect, it } from "vitest";
import { QuestionDialog } from "./QuestionDialog";
import { renderWithServices } from "./renderWithServices";

const mount = () => renderWithServices(<QuestionDialog />).services.dialogs;

const enter = () =>
  act(() => void document.activeElement!.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true })));

describe("QuestionDialog", () => {
  it("accepts a confirmation with Enter even while the cancel button has focus", async () => {
    const dialogs = mount();
    let answer!: Promise<boolean>;
    act(() => void (answer = dialogs.confirm("Xoá thư mục?")));
    expect(document.querySelector("h2")?.textContent).toBe("Xác nhận");
    expect(document.activeElement?.textContent).toBe("Huỷ");
    enter();
    expect(await answer).toBe(true);
    expect(document.querySelector("[role=dialog]")).toBeNull();
  });

  it("answers a prompt with the edited text, at most 120 characters, or null when cancelled", async () => {
    const dialogs = mount();
    let answer!: Promise<string | null>;
    act(() => void (answer = dialogs.prompt("Tên thư mục", "Mới")));
    const field = document.activeElement as HTMLInputElement;
    expect(field.value).toBe("Mới");
    expect(field.maxLength).toBe(120);
    enter();
    expect(await answer).toBe("Mới");

    act(() => void (answer = dialogs.prompt("Tên thư mục", "")));
    act(() => (document.querySelector("button.dialog-close") as HTMLButtonElement).click());
    expect(await answer).toBeNull();
  });
});
