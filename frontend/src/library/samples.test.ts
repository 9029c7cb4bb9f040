import { describe, expect, it } from "vitest";
import { parseDocument } from "../doc/document";
import type { LessonDocument } from "../doc/types";
import { SAMPLE_LESSONS, withNewItemIds } from "./samples";

function allIds(doc: LessonDocument): string[] {
  const ids: string[] = [doc.id];
  for (const board of [...doc.pages, doc.infiniteBoard]) {
    ids.push(board.id);
    for (const [key, value] of Object.entries(board)) {
      if (!Array.isArray(value) || key === "points") continue;
      for (const item of value as { id: string; originalStrokes?: { id: string }[] }[]) {
        ids.push(item.id, ...(item.originalStrokes ?? []).map((s) => s.id));
      }
    }
  }
  return ids;
}

const texts = (doc: LessonDocument) =>
  doc.pages.flatMap((p) => [p.name, ...p.texts.map((t) => t.text), ...p.beautifiedItems.map((b) => b.text)]).join(" ");

describe("sample lessons", () => {
  it.each([
    ["les_demo_01_hinh_hoc_khong_gian", "Toán 12 — Hình chóp S.ABCD & Thể tích khối đa diện", ["grid_5mm", "blackboard"]],
    ["les_demo_02_ghi_chu_cornell", "Phương pháp ghi chú Cornell & Kế hoạch tuần hiệu quả", ["cornell", "planner_weekly"]],
    ["les_demo_03_on_tap_vat_ly_ai", "Vật lý 12 — Đồ thị Dao động điều hòa & Ôn tập công thức", ["stem_axes"]],
  ])("%s is a whole version-2 lesson with its title and papers", (id, title, papers) => {
    const sample = SAMPLE_LESSONS.find((s) => s.id === id)!;
    expect(sample).toMatchObject({ schemaVersion: 2, title, mode: "paged", activePageIndex: 0 });
    expect(sample.pages.map((p) => p.paper)).toEqual(papers);
    expect(sample.infiniteBoard).toMatchObject({ name: "Bảng vô hạn", paper: "dots_5mm" });
    const ids = allIds(sample);
    expect(new Set(ids).size).toBe(ids.length);
    for (const stroke of sample.pages.flatMap((p) => p.strokes) as unknown as { points: number[]; bbox: number[] }[]) {
      const xs = stroke.points.filter((_, i) => i % 3 === 0);
      const ys = stroke.points.filter((_, i) => i % 3 === 1);
      expect(stroke.points.length % 3).toBe(0);
      expect(stroke.bbox).toEqual([Math.min(...xs), Math.min(...ys), Math.max(...xs), Math.max(...ys)]);
    }
    expect(JSON.stringify(sample)).not.toContain("data:");
    // Loading it back changes nothing: it is already a whole, normalised document.
    expect(parseDocument(JSON.stringify({ ...sample, updatedAtMs: 5 }))).toEqual({ ...sample, updatedAtMs: 5 });
  });

  it("draws the pyramid with a dashed polygon, two text boxes and a recognised formula", () => {
    const [first] = SAMPLE_LESSONS[0].pages;
    expect(first.shapes.some((s) => s.kind === "polygon" && s.dashed === true)).toBe(true);
    expect(first.texts).toHaveLength(2);
    expect(first.beautifiedItems).toEqual([expect.objectContaining({ isFormula: true, latex: expect.any(String) })]);
  });

  it("carries the oscillation formula and the words a teacher searches for", () => {
    const physics = SAMPLE_LESSONS[2];
    expect(physics.pages[0].beautifiedItems[0].text).toBe("x(t) = A cos(omega * t + phi)");
    expect(texts(physics)).toContain("Dao động điều hòa");
  });
});

describe("copies of a sample", () => {
  let n = 0;
  const makeId = (prefix: string) => `${prefix}_copy${++n}`;

  it("gives two opens two independent lessons and leaves the sample untouched", () => {
    const sample = SAMPLE_LESSONS[0];
    const before = JSON.stringify(sample);
    const first = withNewItemIds(sample, makeId);
    const second = withNewItemIds(sample, makeId);
    // The lesson id is the caller's to change; everything inside gets new ids.
    const inner = (doc: LessonDocument) => allIds(doc).slice(1);
    const [a, b, s] = [inner(first), inner(second), inner(sample)];
    expect(a.filter((id) => b.includes(id) || s.includes(id))).toEqual([]);
    expect(a.every((id, i) => id.split("_")[0] === s[i].split("_")[0])).toBe(true);
    (first.pages[0].strokes[0].points as number[])[0] = -1;
    expect(JSON.stringify(sample)).toBe(before);
    expect(texts(first)).toBe(texts(sample));
  });
});
