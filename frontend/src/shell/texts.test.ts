import { describe, expect, it } from "vitest";
import { TEXT_TABLES, lookup } from "./texts";

describe("text tables", () => {
  it("cover the same keys in both locales, none empty", () => {
    const vi = Object.keys(TEXT_TABLES.vi).sort();
    expect(Object.keys(TEXT_TABLES.en).sort()).toEqual(vi);
    for (const table of Object.values(TEXT_TABLES)) {
      expect(Object.entries(table).filter(([, text]) => text.trim() === "")).toEqual([]);
    }
  });

  it("have every group the screens use", () => {
    const groups = new Set(Object.keys(TEXT_TABLES.vi).map((key) => key.split(".")[0]));
    expect([...groups].sort()).toEqual(["board", "home", "nav", "newLesson", "paperCat", "review", "settings"]);
  });

  it.each([
    ["vi", "nav.home", "Trang chủ"],
    ["en", "nav.home", "Home"],
    ["vi", "home.searchPlaceholder", "Tìm sổ theo tên hoặc chữ trong bài (có hoặc không dấu)…"],
    ["vi", "home.trashHint", "Sổ trong thùng rác được giữ 30 ngày trước khi tự động xoá vĩnh viễn."],
    ["vi", "paperCat.stem", "Toán & STEM"],
    ["en", "paperCat.stem", "Math & STEM"],
  ] as const)("%s %s", (locale, key, text) => {
    expect(lookup(locale, key)).toBe(text);
  });
});
