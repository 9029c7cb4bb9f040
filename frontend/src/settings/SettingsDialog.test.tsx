// @vitest-environment jsdom
import { act } from "react";
import { describe, expect, it } from "vitest";
import { renderWithServices } from "../shell/renderWithServices";
import { settingsStore } from "../shell/settings";
import { registerSettings } from "./register";
import { SettingsDialogSlot } from "./SettingsDialog";

const settle = () => act(async () => void (await new Promise((resolve) => setTimeout(resolve, 10))));

function choose(select: HTMLSelectElement, value: string) {
  act(() => {
    select.value = value;
    select.dispatchEvent(new Event("change", { bubbles: true }));
  });
}

describe("the AI section of Settings", () => {
  it("switching the provider unticks consent, in the core and on screen", async () => {
    settingsStore.getState().update({ aiProvider: "gemini" });
    const { services, container } = renderWithServices(<SettingsDialogSlot />);
    await services.client.call("ai_consent_set", { granted: true });
    act(() => services.app.getState().openModal("settings"));
    await settle();
    const consent = [...container.querySelectorAll<HTMLInputElement>("input[type=checkbox]")].find((box) =>
      box.parentElement?.textContent?.startsWith("Tôi đồng ý gửi"),
    )!;
    expect(consent.checked).toBe(true);

    const provider = [...container.querySelectorAll("select")].find((s) => s.querySelector("option[value=openai]"))!;
    choose(provider, "openai");
    await settle();
    expect(settingsStore.getState().aiProvider).toBe("openai");
    expect(await services.client.call("ai_consent_get")).toBe(false);
    expect(consent.checked).toBe(false);
    expect(container.textContent).toContain("Chưa có khoá cho nhà cung cấp này.");
    act(() => services.app.getState().openModal(null));
    container.remove();
  });
});

describe("opening Settings at a section", () => {
  it('"ui:settings" with "ai" opens the dialog with the keyboard in the AI section', async () => {
    const { services, container } = renderWithServices(<SettingsDialogSlot />);
    registerSettings(services);
    await act(() => services.actions.run("ui:settings", "ai"));
    await settle();
    expect(services.app.getState().modal).toBe("settings");
    expect(document.activeElement?.closest("[data-section]")?.getAttribute("data-section")).toBe("ai");
    container.remove();
  });
});
