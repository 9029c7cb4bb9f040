import { describe, expect, it } from "vitest";
import { canAddSubfolder, folderTree, indentedName } from "./folders";
import type { Folder } from "./ports";

const folder = (id: string, name: string, parentId: string | null, depth: number, sortOrder = 0): Folder => ({
  id,
  name,
  parentId,
  depth,
  sortOrder,
  colorToken: null,
  updatedAtMs: 0,
});

describe("folder tree", () => {
  it("sorts siblings by order, then by name in Vietnamese collation, children under their parent", () => {
    const rows = folderTree([
      folder("h", "Hình học", null, 1),
      folder("d2", "Đại số", null, 1),
      folder("d1", "Dãy số", null, 1),
      folder("c", "Cơ học", null, 1),
      folder("first", "Zeta", null, 1, -1),
      folder("b10", "Bài 10", "h", 2),
      folder("b2", "Bài 2", "h", 2),
      folder("deep", "Ôn thi", "b2", 3),
    ]);
    expect(rows.map((r) => [r.folder.name, r.level])).toEqual([
      ["Zeta", 0],
      ["Cơ học", 0],
      ["Dãy số", 0],
      ["Đại số", 0],
      ["Hình học", 0],
      ["Bài 2", 1],
      ["Ôn thi", 2],
      ["Bài 10", 1],
    ]);
  });

  it("shows a folder whose parent is missing at the top level", () => {
    const rows = folderTree([folder("x", "Mồ côi", "gone", 2)]);
    expect(rows).toEqual([{ folder: expect.objectContaining({ id: "x" }), level: 0 }]);
  });
});

describe("folder depth and labels", () => {
  it.each([
    [null, true],
    [folder("a", "A", null, 1), true],
    [folder("c", "C", "b", 3), true],
    [folder("d", "D", "c", 4), false],
  ])("subfolder allowed under %o: %s", (parent, allowed) => {
    expect(canAddSubfolder(parent)).toBe(allowed);
  });

  it("indents once per level below the first", () => {
    expect(indentedName(folder("a", "Toán", null, 1))).toBe("Toán");
    expect(indentedName(folder("c", "Chương 1", "b", 3))).toBe("— — Chương 1");
  });
});
