import { describe, expect, it } from "vitest";
import { EditHistory } from "./history";

describe("EditHistory", () => {
  it("keeps 50 steps: 51 commits then 51 undos stop at the first commit", () => {
    const h = new EditHistory(0);
    for (let i = 1; i <= 51; i++) h.commit(i);
    let undone = 0;
    for (let i = 0; i < 51; i++) if (h.undo()) undone++;
    expect(undone).toBe(50);
    expect(h.current).toBe(1);
    expect(h.canUndo).toBe(false);
  });

  it("ignores a commit of the current value and clears redo on a new commit", () => {
    const h = new EditHistory("a");
    h.commit("a");
    expect(h.canUndo).toBe(false);
    h.commit("b");
    h.undo();
    expect(h.canRedo).toBe(true);
    h.commit("c");
    expect(h.canRedo).toBe(false);
    expect(h.current).toBe("c");
  });

  it("folds a transaction into one step and blocks undo while open", () => {
    const h = new EditHistory("base");
    h.begin("move");
    h.commit("m1");
    h.commit("m2");
    expect(h.undo()).toBe(false);
    expect(h.current).toBe("m2");
    h.commitTransaction();
    h.undo();
    expect(h.current).toBe("base");
    h.redo();
    expect(h.current).toBe("m2");
  });

  it("restores the base on abort and pushes nothing for an unchanged transaction", () => {
    const h = new EditHistory("base");
    h.begin("move");
    h.commit("m1");
    h.abortTransaction();
    expect(h.current).toBe("base");
    h.begin("widget");
    h.commitTransaction();
    expect(h.canUndo).toBe(false);
  });

  it("replaces without touching the stacks", () => {
    const h = new EditHistory(1);
    h.commit(2);
    h.replace(3);
    h.undo();
    expect(h.current).toBe(1);
    h.redo();
    expect(h.current).toBe(3);
  });
});
