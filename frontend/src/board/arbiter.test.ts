import { describe, expect, it, vi } from "vitest";
import { InputArbiter, type InputMode } from "./arbiter";

describe("InputArbiter", () => {
  it.each<[InputMode, string]>([
    ["auto", "ignore"],
    ["pen", "ignore"],
    ["both", "ignore"],
    ["touch", "draw"],
  ])("treats a touch 200 ms after a pen lift in mode %s as %s", (mode, expected) => {
    const a = new InputArbiter(mode, () => {});
    a.press("pen", 1, 1000);
    a.release("pen", 1, 1100);
    expect(a.press("touch", 2, 1300)).toBe(expected);
  });

  it.each<[InputMode, boolean, string]>([
    ["auto", false, "draw"],
    ["auto", true, "gesture"],
    ["pen", false, "gesture"],
    ["both", true, "draw"],
  ])("decides a lone touch in mode %s (pen seen: %s) as %s", (mode, penSeen, expected) => {
    const a = new InputArbiter(mode, () => {});
    if (penSeen) {
      a.press("pen", 1, 0);
      a.release("pen", 1, 0);
    }
    expect(a.press("touch", 2, 10_000)).toBe(expected);
  });

  it("ignores touches while the pen is down and cancels a finger stroke on pen press", () => {
    const cancel = vi.fn();
    const a = new InputArbiter("both", cancel);
    expect(a.press("touch", 2, 0)).toBe("draw");
    expect(a.press("pen", 1, 10)).toBe("draw");
    expect(cancel).toHaveBeenCalledTimes(1);
    expect(a.press("touch", 3, 5000)).toBe("ignore");
    expect(a.press("mouse", 4, 5000)).toBe("draw");
  });
});
