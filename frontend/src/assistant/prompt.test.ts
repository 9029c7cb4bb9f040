import { describe, expect, it } from "vitest";
import { createDocument } from "../doc/document";
import { penStroke } from "../doc/testing";
import type { BoardPage, LessonDocument } from "../doc/types";
import { buildPrompt, pageSummary, PROMPT_LIMIT, REQUEST_SEPARATOR, shorten } from "./prompt";

function lesson(fill: Partial<BoardPage> = {}): LessonDocument {
  const doc = createDocument("les_a", "Hàm số bậc ba", "grid_5mm", 0);
  return { ...doc, pages: [{ ...doc.pages[0]!, ...fill }, { ...doc.pages[0]!, id: "pg_2", name: "Trang 2" }] };
}

const graph = (id: string, exprs: string[]) => ({
  id,
  x: 0,
  y: 0,
  width: 520,
  height: 360,
  view: { xMin: -1, xMax: 1, yMin: -1, yMax: 1 },
  functions: exprs.map((expr, i) => ({ id: `fn${i}`, expr, color: "#000" })),
});
const textBox = (id: string, text: string) => ({ id, x: 0, y: 0, width: 100, text, color: "#000", fontSize: 16 });

describe("the page summary", () => {
  it("names each kind of item on one line, counts ink and never describes it", () => {
    const doc = lesson({
      graphs: [graph("g1", ["x^2", "y = 2x"])],
      varTables: [{ id: "t1", x: 0, y: 0, width: 520, expr: "x^3 - 3x", xMin: -2, xMax: 2 }],
      threeDItems: [{ id: "d1", title: "Hình chóp S.ABCD" }],
      geometry: [
        { id: "gp1", kind: "point", label: "A" },
        { id: "gs1", kind: "segment" },
        { id: "gp2", kind: "midpoint", label: "M" },
      ],
      texts: [textBox("x1", "Bài   1:\ntính")],
      calculators: [{ id: "c1", x: 0, y: 0, degrees: false, history: [] }],
      strokes: [penStroke("s1"), penStroke("s2")],
    });
    expect(pageSummary(doc).split("\n")).toEqual([
      'Sổ "Hàm số bậc ba", đang ở trang 1/2 ("Trang 1").',
      "- Khung đồ thị 1: y = x^2; y = 2x",
      "- Bảng biến thiên của y = x^3 - 3x trên [-2, 2]",
      "- Hình 3D: Hình chóp S.ABCD",
      "- Hình học phẳng có các điểm: A, M",
      '- Ô chữ: "Bài 1: tính"',
      "- 1 máy tính nhúng",
      "- 2 nét viết tay (không gửi nội dung)",
    ]);
  });

  it("says an empty page is empty", () => {
    expect(pageSummary(lesson()).split("\n")[1]).toBe("- Trang trống.");
  });

  it("folds lines past the 30th into one and cuts the text at 2500 characters", () => {
    const many = pageSummary(lesson({ graphs: Array.from({ length: 35 }, (_, i) => graph(`g${i}`, ["x"])) })).split("\n");
    expect(many).toHaveLength(32);
    expect(many[30]).toBe("- Khung đồ thị 30: y = x");
    expect(many[31]).toBe("- … và 5 đối tượng khác");

    const long = pageSummary(lesson({ graphs: Array.from({ length: 20 }, (_, i) => graph(`g${i}`, Array(6).fill("x^2 + ".repeat(5) + "x"))) }));
    expect(Array.from(long)).toHaveLength(2500);
    expect(long.endsWith("…")).toBe(true);
  });

  it("lists at most 10 text boxes and 26 point labels", () => {
    const summary = pageSummary(
      lesson({
        texts: Array.from({ length: 12 }, (_, i) => textBox(`t${i}`, `ô ${i}`)),
        geometry: Array.from({ length: 30 }, (_, i) => ({ id: `p${i}`, kind: "point", label: `P${i}` })),
      }),
    );
    expect(summary.match(/Ô chữ/g)).toHaveLength(10);
    expect(summary).toContain("P25\n");
    expect(summary).not.toContain("P26");
  });
});

describe("shortening", () => {
  it.each([
    ["a  b\n c", 10, "a b c"],
    ["abcdef", 4, "abc…"],
    ["ắắắắắ", 3, "ắắ…"],
  ])("%j to %i", (text, max, out) => expect(shorten(text, max)).toBe(out));
});

describe("the prompt", () => {
  const history = (n: number, size: number) =>
    Array.from({ length: n }, (_, i) => ({ role: i % 2 === 0 ? ("user" as const) : ("assistant" as const), text: `${i}:` + "y".repeat(size) }));

  it("ends with the separator and the trimmed request, with the last six entries cut to 400", () => {
    const prompt = buildPrompt(lesson(), history(8, 500), "  Vẽ đồ thị y = x^2  ");
    expect(prompt.endsWith(`\n\n${REQUEST_SEPARATOR}\n\nVẽ đồ thị y = x^2`)).toBe(true);
    const lines = prompt.split("\n").filter((l) => l.startsWith("Người dùng: ") || l.startsWith("Trợ lý: "));
    expect(lines.map((l) => l.split(":")[1].trim())).toEqual(["2", "3", "4", "5", "6", "7"]);
    expect(Array.from(lines[0]!.slice("Người dùng: ".length))).toHaveLength(400);
  });

  it("has no history paragraph without history", () => {
    expect(buildPrompt(lesson(), [], "Chào")).not.toContain("Hội thoại gần đây:");
  });

  it("drops the oldest entries until it fits within 7800 characters", () => {
    const doc = lesson({ texts: Array.from({ length: 10 }, (_, i) => textBox(`t${i}`, "z".repeat(200))) });
    const prompt = buildPrompt(doc, history(6, 1000), "Câu hỏi " + "q".repeat(3500));
    expect(Array.from(prompt).length).toBeLessThanOrEqual(PROMPT_LIMIT);
    const kept = prompt.split("\n").filter((l) => /^(Người dùng|Trợ lý): /.test(l));
    expect(kept.length).toBeGreaterThan(0);
    expect(kept.length).toBeLessThan(6);
    expect(kept.at(-1)).toMatch(/^Trợ lý: 5:/);
    expect(kept[0]).not.toMatch(/: 0:/);
  });
});
