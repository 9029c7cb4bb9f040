import { describe, expect, it } from "vitest";
import { asciiTitle, pdfFileName, pngFileName } from "./names";

describe("titles and file names", () => {
  it.each([
    ["Hàm số: y = x/2", "Ham so: y = x/2", "Hàm số  y = x 2.pdf"],
    ["Đạo hàm — bài 1", "Dao ham ? bai 1", "Đạo hàm — bài 1.pdf"],
    ['a\\b*c?"d<e>f|g', 'a\\b*c?"d<e>f|g', "a b c  d e f g.pdf"],
    [" ?:* ", " ?:* ", "Tavella.pdf"],
    ["函数", "??", "函数.pdf"],
  ])("%s: PDF title %s, file %s", (title, pdfTitle, file) => {
    expect(asciiTitle(title)).toBe(pdfTitle);
    expect(pdfFileName(title)).toBe(file);
  });

  it.each([
    [true, 0, "Bài 3-trang-1.png"],
    [true, 4, "Bài 3-trang-5.png"],
    [false, 0, "Bài 3-bang.png"],
  ])("names the PNG of a page (paged %s, page index %s) %s", (paged, index, name) => {
    expect(pngFileName("Bài 3", paged, index)).toBe(name);
  });
});
