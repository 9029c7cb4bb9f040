// @vitest-environment jsdom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { describe, expect, it } from "vitest";
import { PreviewBackend } from "./previewBackend";
import { QuestionDialog } from "./QuestionDialog";
import { ServicesContext, createServices } from "./services";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

function mount() {
  const services = createServices(new PreviewBackend(), false);
  const container = document.body.appendChild(document.createElement("div"));
  act(() =>
    createRoot(container).render(
      <ServicesContext.Provider value={services}>
        <QuestionDialog />
      </ServicesContext.Provider>,
    ),
  );
  return services.dialogs;
}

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
