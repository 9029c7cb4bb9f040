import { describe, expect, it } from "vitest";
import { closeTab, retitleTab, upsertTab } from "./tabs";

const tabs = (...ids: string[]) => ids.map((id) => ({ id, title: id.toUpperCase() }));

describe("closing a tab", () => {
  it.each([
    ["the middle of three: the one moving into its place", ["a", "b", "c"], "b", "c"],
    ["the last: the new last one", ["a", "b", "c"], "c", "b"],
    ["the first: the next one", ["a", "b"], "a", "b"],
    ["the only one: none", ["a"], "a", null],
  ])("%s", (_, ids, closed, next) => {
    const result = closeTab(tabs(...ids), closed);
    expect(result.next).toBe(next);
    expect(result.tabs.map((t) => t.id)).toEqual(ids.filter((id) => id !== closed));
  });
});

describe("tab titles", () => {
  it("adds a new tab at the end and updates an open one in place", () => {
    expect(upsertTab(tabs("a"), { id: "b", title: "B" }).map((t) => t.id)).toEqual(["a", "b"]);
    expect(upsertTab(tabs("a", "b"), { id: "a", title: "Mới" })).toEqual([
      { id: "a", title: "Mới" },
      { id: "b", title: "B" },
    ]);
    expect(retitleTab(tabs("a", "b"), "b", "Bài 2")[1]).toEqual({ id: "b", title: "Bài 2" });
  });
});
