import { describe, expect, it } from "vitest";
import { MAX_TICKS, rulerTicks, tickSteps } from "./rulers";

describe("tickSteps", () => {
  it.each([
    // zoom, major cm, minor cm
    [0.5, 2, 1], // 1 cm = 20 px < 36; 2 cm = 40 px
    [1, 1, 0.5], // u = 40
    [1.5, 1, 0.5], // u = 60: c = 1 and u ≥ 60
    [0.25, 5, 2.5], // u = 10: 2 cm = 20 px, 5 cm = 50 px
    [0.05, 10, 5], // clamped to 0.1: u = 4, 10 cm = 40 px
    [0.08, 10, 5],
  ])("zoom %s: major %s cm, minor %s cm", (zoom, major, minor) => {
    expect(tickSteps(zoom)).toMatchObject({ major, minor });
  });
});

describe("rulerTicks", () => {
  it("places ticks from the page origin, major ones labelled in whole centimetres", () => {
    const ticks = rulerTicks(100, 1, 10);
    expect(ticks.slice(0, 4)).toEqual([
      { pos: -10, major: false },
      { pos: 10, major: true, label: 0 },
      { pos: 30, major: false },
      { pos: 50, major: true, label: 1 },
    ]);
    // Nothing more than 12 pixels outside the track.
    expect(ticks.every((t) => t.pos >= -12 && t.pos <= 112)).toBe(true);
    expect(ticks.at(-1)!.pos).toBe(110);
  });

  it("reads a zoom under 0.1 as 0.1", () => {
    expect(rulerTicks(40, 0.05, 0).map((t) => [t.pos, t.label])).toEqual([
      [0, 0],
      [20, undefined],
      [40, 10],
    ]);
  });

  it("stops at 401 ticks however long the track", () => {
    expect(rulerTicks(1_000_000, 1.5, 0)).toHaveLength(MAX_TICKS);
  });
});
