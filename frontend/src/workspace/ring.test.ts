import { describe, expect, it } from "vitest";
import {
  journeyAndStep,
  ringKey,
  ringSweep,
  visibleItems,
  wedgeAngles,
  JOURNEYS,
  RING_ITEMS,
  type RingContext,
  type RingState,
} from "./ring";

const plain: RingContext = {
  hasBackground: false,
  has3d: false,
  darkPaper: false,
  hasSelection: false,
  tool: "pen",
  lastCommand: null,
  onLastPage: false,
  drawThrough: false,
};

describe("journeyAndStep", () => {
  it.each<[string, Partial<RingContext>, string]>([
    ["a plain board", {}, "note-1"],
    ["a selection", { hasSelection: true }, "note-2"],
    ["latex, even with a selection", { hasSelection: true, lastCommand: "latex" }, "note-3"],
    ["ask-ai", { lastCommand: "ask-ai" }, "note-3"],
    ["dark paper", { darkPaper: true }, "stem-1"],
    ["3D items", { has3d: true }, "stem-2"],
    ["a 3D item drawn through", { has3d: true, drawThrough: true }, "stem-3"],
    ["after draw-over-3d on dark paper", { darkPaper: true, lastCommand: "draw-over-3d" }, "stem-3"],
    ["a background picture", { hasBackground: true }, "pdf-1"],
    ["a background picture over dark paper and 3D", { hasBackground: true, darkPaper: true, has3d: true }, "pdf-1"],
    ["the highlighter active", { hasBackground: true, tool: "highlighter" }, "pdf-2"],
    ["the highlighter last run", { hasBackground: true, lastCommand: "highlighter" }, "pdf-2"],
    ["after export-pdf", { hasBackground: true, tool: "highlighter", lastCommand: "export-pdf" }, "pdf-3"],
    ["on the last page", { hasBackground: true, onLastPage: true }, "pdf-3"],
  ])("%s → %s", (_, context, id) => {
    expect(journeyAndStep({ ...plain, ...context }).step.id).toBe(id);
  });

  it("offers four suggestions on A, S, D, F at every step", () => {
    for (const { steps } of Object.values(JOURNEYS)) for (const step of steps) expect(step.suggestions.map((s) => s.key)).toEqual(["A", "S", "D", "F"]);
  });
});

describe("wedgeAngles", () => {
  it("shares the full circle clockwise from twelve, 2.4° between wedges", () => {
    const wedges = wedgeAngles(6, ringSweep("A", "right"));
    expect(wedges[0]).toEqual({ from: 1.2, to: 58.8 });
    expect(wedges[5]!.to).toBeCloseTo(358.8);
    for (const w of wedges) expect(w.to - w.from).toBeCloseTo(57.6);
  });

  it.each<["left" | "right", number, number]>([
    ["right", 180, 360],
    ["left", 0, 180],
  ])("in variant C on the %s edge covers only the half circle facing the window", (edge, from, to) => {
    const wedges = wedgeAngles(4, ringSweep("C", edge));
    expect(wedges[0]!.from).toBeCloseTo(from + 1.2);
    expect(wedges[3]!.to).toBeCloseTo(to - 1.2);
    for (const w of wedges) expect(w.from >= from && w.to <= to).toBe(true);
  });
});

describe("ringKey", () => {
  const ring1: RingState = { kind: "ring1", x: 10, y: 20 };
  const ring2: RingState = { kind: "ring2", x: 10, y: 20, group: "pen-group" };
  const suggestions = JOURNEYS.note.steps[0].suggestions;
  it.each<[string, RingState, string, unknown]>([
    ["a group opens ring 2 where ring 1 was", ring1, "1", { state: ring2 }],
    ["a leaf closes and runs", ring1, "3", { state: { kind: "closed" }, command: "eraser" }],
    ["a child of ring 2", ring2, "3", { state: { kind: "closed" }, command: "color-red" }],
    ["a suggestion, lower case", ring2, "s", { state: { kind: "closed" }, command: "color-red" }],
    ["0 goes back to ring 1", ring2, "0", { state: ring1 }],
    ["Backspace on ring 1 closes", ring1, "Backspace", { state: { kind: "closed" } }],
    ["Escape closes", ring2, "Escape", { state: { kind: "closed" } }],
    ["an unknown key does nothing", ring1, "9", { state: ring1 }],
  ])("%s", (_, state, key, outcome) => {
    expect(ringKey(state, key, RING_ITEMS, suggestions)).toEqual(outcome);
  });

  it("ignores the key of an item that is not shown, and drops groups with no child shown", () => {
    const items = visibleItems((c) => c !== "eraser" && !["open-3d", "draw-over-3d", "ruler", "random-name"].includes(c));
    expect(items.map((i) => i.id)).toEqual(["pen-group", "highlighter", "lasso", "doc-group"]);
    expect(ringKey(ring1, "3", items, [])).toEqual({ state: ring1 });
    expect(ringKey(ring1, "5", items, [])).toEqual({ state: ring1 });
  });
});
