import { describe, expect, it } from "vitest";
import {
  appendItem,
  createDocument,
  currentBoard,
  newBoard,
  parseDocument,
  patchItem,
  removeItems,
} from "./document";
import { AppError } from "../shell/appError";
import { newId } from "./ids";
import { penStroke as stroke } from "./testing";
import { addPage, deletePage, goToPage } from "./pages";

function loadError(text: string): string {
  try {
    parseDocument(text);
  } catch (e) {
    expect(e).toBeInstanceOf(AppError);
    return (e as AppError).code;
  }
  return "loaded";
}

describe("parseDocument", () => {
  it.each([
    ["not JSON", "{", "E_CORRUPT"],
    ["an array", "[]", "E_CORRUPT"],
    ["version 3", '{"schemaVersion":3,"id":"a","pages":[{}]}', "E_VERSION"],
    ["version as string", '{"schemaVersion":"2","id":"a","pages":[{}]}', "E_CORRUPT"],
    ["no version", '{"id":"a","pages":[{}]}', "E_CORRUPT"],
    ["version 1", '{"schemaVersion":1,"id":"a","pages":[{}]}', "E_CORRUPT"],
    ["empty id", '{"schemaVersion":2,"id":"","pages":[{}]}', "E_CORRUPT"],
    ["pages not a list", '{"schemaVersion":2,"id":"a","pages":{}}', "E_CORRUPT"],
    ["no pages", '{"schemaVersion":2,"id":"a","pages":[]}', "E_CORRUPT"],
  ])("refuses %s", (_name, text, code) => {
    expect(loadError(text)).toBe(code);
  });

  it.each([
    [7, 2],
    [-1, 0],
    [1, 1],
    ["x", 0],
  ])("clamps activePageIndex %s to %s with three pages", (index, expected) => {
    const doc = parseDocument(JSON.stringify({ schemaVersion: 2, id: "a", activePageIndex: index, pages: [{}, {}, {}] }));
    expect(doc.activePageIndex).toBe(expected);
  });

  it("fills page and document defaults and keeps what it does not know", () => {
    const doc = parseDocument(
      JSON.stringify({
        schemaVersion: 2,
        id: "les_1",
        pages: [{ id: "p1", graphs: { bad: true }, strokes: [{ id: "s", custom: 1 }], extraPageField: "kept" }],
        stemTools: { ruler: { x: 1, y: 2, angle: 0, length: 3 } },
      }),
    );
    const page = doc.pages[0];
    expect(page).toMatchObject({ name: "Trang", width: 1280, height: 820, paper: "white", backgroundAsset: null });
    expect(page.graphs).toEqual([]);
    expect(page.geometry).toEqual([]);
    expect(page.texts).toEqual([]);
    expect(page.extraPageField).toBe("kept");
    expect(page.strokes[0]).toEqual({ id: "s", custom: 1 });
    expect(doc).toMatchObject({ title: "Sổ chưa đặt tên", mode: "paged", updatedAtMs: 0 });
    expect(doc.classroomTimer).toEqual({ visible: false, x: 40, y: 40, initialSec: 300, remainingSec: 300, endsAtMs: null });
    expect(doc.classroomPicker).toEqual({ visible: false, x: 40, y: 160 });
    expect(doc.stemTools).toEqual({ ruler: { x: 1, y: 2, angle: 0, length: 3 }, protractor: null, compass: null, axes2d: null });
    expect(doc.infiniteBoard).toMatchObject({ name: "Bảng vô hạn", paper: "dots_5mm", strokes: [] });
    expect("coverId" in doc).toBe(false);
  });

  it("keeps an unknown top-level field through a load", () => {
    const original = createDocument("les_1", "Đại số", "grid_5mm", 5);
    const text = JSON.stringify({ ...original, futureField: { nested: [1, 2] } });
    expect(JSON.parse(JSON.stringify(parseDocument(text)))).toEqual(JSON.parse(text));
  });
});

describe("createDocument", () => {
  it("makes one page and stores the cover only when chosen", () => {
    const doc = createDocument("les_1", "Hình học", "cornell", 42, "cover_kraft_warm");
    expect(doc.pages).toHaveLength(1);
    expect(doc.pages[0]).toMatchObject({ name: "Trang 1", paper: "cornell", width: 1280, height: 820 });
    expect(doc.coverId).toBe("cover_kraft_warm");
    expect("coverId" in createDocument("les_1", "x", "white", 1)).toBe(false);
  });
});

describe("board edits", () => {
  const base = appendItem(createDocument("les_1", "T", "white", 1), "strokes", stroke("st_1"));

  it("leaves the document unchanged when patch or remove match nothing", () => {
    expect(patchItem(base, "strokes", "missing", { color: "#fff" })).toBe(base);
    expect(removeItems(base, "strokes", new Set(["missing"]))).toBe(base);
    expect(removeItems(base, "strokes", new Set(["st_1"]))).not.toBe(base);
  });

  it("edits the infinite board in infinite mode and the active page otherwise", () => {
    const infinite = appendItem({ ...base, mode: "infinite" }, "strokes", stroke("st_2"));
    expect(infinite.infiniteBoard.strokes.map((s) => s.id)).toEqual(["st_2"]);
    expect(infinite.pages[0].strokes.map((s) => s.id)).toEqual(["st_1"]);
  });

  it("uses the first page when the index is stale", () => {
    expect(currentBoard({ ...base, activePageIndex: 9 })).toBe(base.pages[0]);
  });
});

describe("page operations", () => {
  const three = addPage(addPage(createDocument("les_1", "T", "lined_wide", 1)));

  it("adds a page after the active one on the same paper", () => {
    const doc = addPage(goToPage(three, 0));
    expect(doc.pages.map((p) => p.name)).toEqual(["Trang 1", "Trang 4", "Trang 2", "Trang 3"]);
    expect(doc.activePageIndex).toBe(1);
    expect(doc.pages[1].paper).toBe("lined_wide");
  });

  it("refuses to delete the only page and activates the new last page after deleting the last", () => {
    const single = createDocument("les_1", "T", "white", 1);
    expect(deletePage(single)).toBe(single);
    const doc = deletePage(goToPage(three, 2));
    expect(doc.pages).toHaveLength(2);
    expect(doc.activePageIndex).toBe(1);
  });

  it("clamps go-to and leaves the document unchanged when already there", () => {
    expect(goToPage(three, 99).activePageIndex).toBe(2);
    expect(goToPage(three, three.activePageIndex)).toBe(three);
    expect(goToPage({ ...three, mode: "infinite" }, three.activePageIndex).mode).toBe("paged");
  });
});

describe("newId", () => {
  it("keeps the prefix and never repeats within one millisecond", () => {
    const ids = Array.from({ length: 2000 }, () => newId("st", 1_700_000_000_000));
    expect(new Set(ids).size).toBe(ids.length);
    expect(ids.every((id) => id.startsWith("st_"))).toBe(true);
    expect(newBoard("x", "white").id).toMatch(/^pg_[0-9a-z]+$/);
  });
});

