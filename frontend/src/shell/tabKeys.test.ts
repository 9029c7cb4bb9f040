import { describe, expect, it } from "vitest";
import { tabAfterKey } from "./tabKeys";

describe("tabAfterKey", () => {
  it.each([
    ["ArrowRight", 0, 1],
    ["ArrowRight", 4, 0],
    ["ArrowLeft", 0, 4],
    ["ArrowLeft", 3, 2],
    ["Home", 3, 0],
    ["End", 1, 4],
    ["ArrowDown", 2, null],
    ["Enter", 2, null],
  ] as const)("%s from tab %i of five goes to %s", (key, from, to) => {
    expect(tabAfterKey(key, from, 5)).toBe(to);
  });

  it("moves nowhere in an empty row", () => {
    expect(tabAfterKey("ArrowRight", 0, 0)).toBeNull();
  });
});
