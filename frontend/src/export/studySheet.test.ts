import { beforeAll, describe, expect, it } from "vitest";
import { fontBytes } from "../../scripts/fonts";
import { faceOf, type Face } from "./fonts";
import { layoutSheet, SHEET } from "./studySheet";

let regular: Face;
const width = (text: string) => regular.width(text, SHEET.textSize);

beforeAll(() => {
  regular = faceOf("NotoSans-Regular", fontBytes("NotoSans-Regular"));
}, 120_000);

describe("study sheet layout", () => {
  it("is one unnumbered line when the lesson has nothing to sum up", () => {
    expect(layoutSheet([], width)).toEqual([{ lines: [{ text: "Sổ chưa có chữ đẹp hoặc ghi chú gõ để tóm tắt.", y: 200 }] }]);
  });

  it("numbers entries and wraps them within 1080 units, 36 apart and 8 more between entries", () => {
    const long = "Đạo hàm của hàm số hợp bằng tích của đạo hàm hàm ngoài và đạo hàm hàm trong ".repeat(3).trim();
    const [page] = layoutSheet(["Công thức: x² + y² = r²", long], width);
    expect(page.lines[0]).toEqual({ text: "1. Công thức: x² + y² = r²", y: 200 });
    expect(page.lines[1].text.startsWith("2. Đạo hàm")).toBe(true);
    expect(page.lines[1].y).toBe(244);
    expect(page.lines.length).toBeGreaterThan(2);
    for (const line of page.lines) expect(width(line.text)).toBeLessThanOrEqual(1080);
    expect(page.lines.slice(1).map((l) => l.y)).toEqual(page.lines.slice(1).map((_, i) => 244 + 36 * i));
    expect(page.lines.slice(1).map((l) => l.text).join(" ")).toBe(`2. ${long}`);
  });

  it("starts a new page for an entry that would pass y 1674", () => {
    // One-line entries take 44 units each: entries 1–34 end at y 1652; the 35th would stand at 1696.
    const pages = layoutSheet(Array.from({ length: 40 }, (_, i) => `Ghi chú ${i + 1}`), width);
    expect(pages).toHaveLength(2);
    expect(pages[0].lines.at(-1)).toEqual({ text: "34. Ghi chú 34", y: 200 + 33 * 44 });
    expect(pages[1].lines[0]).toEqual({ text: "35. Ghi chú 35", y: 200 });
  });

  it("moves a two-line entry whole to the next page rather than splitting it", () => {
    const entries = [...Array.from({ length: 33 }, (_, i) => `Mục ${i + 1}`), "Dòng thứ nhất\nDòng thứ hai"];
    const pages = layoutSheet(entries, width);
    // The 34th entry starts at 1652; its second line would stand at 1688.
    expect(pages[1].lines.map((l) => [l.text, l.y])).toEqual([["34. Dòng thứ nhất", 200], ["Dòng thứ hai", 236]]);
  });
});
