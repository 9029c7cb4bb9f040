import { describe, expect, it } from "vitest";
import { CATALOGUE, type CatalogueEntry } from "./catalogue";
import { availableEntries, moveHighlight, searchCatalogue } from "./quickSearch";

const ids = (entries: CatalogueEntry[]) => entries.map((e) => e.id);

function entry(id: string, title: string, keywords = ""): CatalogueEntry {
  return { id, title, category: "Xem", keywords, requiresOpenDoc: false, action: `ui:${id}` };
}

describe("catalogue", () => {
  it("lists the 52 entries in catalogue order, eight of them global", () => {
    expect(ids([...CATALOGUE])).toEqual([
      "new-lesson", "go-home", "save-history", "export-pdf", "export-png", "export-study", "backup-pack",
      "tool-pen", "tool-smart-pen", "tool-highlighter", "tool-eraser", "tool-lasso", "tool-select", "tool-text",
      "tool-shape", "tool-laser", "tool-pan", "beautify", "latex", "ins-formula", "restore-ink", "add-page",
      "margin-note", "ins-pdf", "ins-ppt", "ins-image", "ins-video", "ins-web", "math-geo", "math-graph",
      "math-calc", "stem-ruler", "stem-protractor", "open-3d", "ins-nvidia", "ins-3d", "cls-timer", "cls-picker",
      "assistant", "view-outline", "view-ruler", "view-detach-draw", "view-fit", "view-100", "view-paged",
      "view-infinite", "view-present", "view-theme", "view-locale", "check-update", "send-feedback", "open-settings",
    ]);
    expect(ids(availableEntries(CATALOGUE, () => true, false))).toEqual([
      "new-lesson", "go-home", "backup-pack", "view-theme", "view-locale", "check-update", "send-feedback", "open-settings",
    ]);
  });
});

describe("availableEntries", () => {
  it("offers only entries whose action is registered", () => {
    const registered = new Set(["view:toggle-locale", "tool:pen"]);
    expect(ids(availableEntries(CATALOGUE, (e) => registered.has(e.action), true))).toEqual(["tool-pen", "view-locale"]);
    expect(ids(availableEntries(CATALOGUE, (e) => registered.has(e.action), false))).toEqual(["view-locale"]);
  });
});

describe("searchCatalogue", () => {
  const all = availableEntries(CATALOGUE, () => true, true);

  it("lists the first ten entries for an empty or blank query", () => {
    expect(ids(searchCatalogue(all, "  "))).toEqual(ids(all.slice(0, 10)));
  });

  it.each([
    ["unaccented words find an accented title", "ngon ngu", "view-locale"],
    ["accents and case in the query do not matter", "NGÔN NGỮ", "view-locale"],
    ["đ folds to d", "đo goc", "stem-protractor"],
    ["English keywords match", "language", "view-locale"],
  ])("%s", (_name, query, first) => {
    expect(ids(searchCatalogue(all, query))[0]).toBe(first);
  });

  it("scores title start over title substring over keyword-only, ties in catalogue order", () => {
    const entries = [
      entry("keyword", "Khác", "bang"),            // 10
      entry("inside", "Bảng màu", "x"),           // 10 + 40 + 15 = 65
      entry("contains", "Kéo bảng", ""),           // 10 + 25 + 15 = 50
      entry("starts", "Bảng vô hạn", ""),          // 65, after "inside" in catalogue order
    ];
    expect(ids(searchCatalogue(entries, "bang"))).toEqual(["inside", "starts", "contains", "keyword"]);
  });

  it("requires every word and rewards words found in the title", () => {
    const entries = [entry("split", "Chèn ảnh", "video"), entry("title", "Chèn video", "")];
    // "chen video": "split" matches through its keywords only (10); "title" starts with it (10 + 40 + 15).
    expect(ids(searchCatalogue(entries, "chen video"))).toEqual(["title", "split"]);
    expect(ids(searchCatalogue(entries, "chen zebra"))).toEqual([]);
  });

  it("keeps at most twelve results", () => {
    expect(searchCatalogue(all, "e").length).toBe(12);
  });
});

describe("moveHighlight", () => {
  it.each([
    [0, 1, 3, 1],
    [2, 1, 3, 0],
    [0, -1, 3, 2],
    [0, 1, 0, 0],
  ])("from %i by %i among %i → %i", (index, step, count, expected) => {
    expect(moveHighlight(index, step, count)).toBe(expected);
  });
});
