// @vitest-environment jsdom
import { act } from "react";
import { describe, expect, it } from "vitest";
import { renderWithServices } from "../shell/renderWithServices";
import { Control } from "./Control";
import { pressRibbonTab } from "./ribbonTabs";

describe("Control", () => {
  it("appears once its action is registered, not before, and runs it", async () => {
    const { services, container } = renderWithServices(<Control action="insert:pdf" label="PDF" />);
    expect(container.querySelector("button")).toBeNull();
    let runs = 0;
    act(() => services.actions.register({ key: "insert:pdf", perform: () => void runs++ }));
    const button = container.querySelector("button")!;
    expect(button.textContent).toBe("PDF");
    await act(async () => button.click());
    expect(runs).toBe(1);
    container.remove();
  });
});

describe("ribbon tabs", () => {
  it.each([
    // state, pressed, after
    [{ ribbonTab: "draw", ribbonCollapsed: false }, "draw", { ribbonTab: "draw", ribbonCollapsed: true }],
    [{ ribbonTab: "draw", ribbonCollapsed: true }, "draw", { ribbonTab: "draw", ribbonCollapsed: false }],
    [{ ribbonTab: "draw", ribbonCollapsed: true }, "view", { ribbonTab: "view", ribbonCollapsed: false }],
    [{ ribbonTab: "draw", ribbonCollapsed: false }, "insert", { ribbonTab: "insert", ribbonCollapsed: false }],
  ])("%j, pressing %s → %j", (state, id, after) => {
    expect(pressRibbonTab(state, id)).toEqual(after);
  });
});
