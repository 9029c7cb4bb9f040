// @vitest-environment jsdom
import { act } from "react";
import { describe, expect, it } from "vitest";
import { renderWithServices } from "../shell/renderWithServices";
import { settingsStore } from "../shell/settings";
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
    container.remove();
  });
});
