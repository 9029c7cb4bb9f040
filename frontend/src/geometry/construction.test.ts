import { describe, expect, it } from "vitest";
import { addObject, deleteObject, labelAt, nextLabel } from "./construction";
import { evaluate } from "./evaluate";
import { hitTest } from "./hit";
import { objectNames } from "./names";
import type { StoredObject } from "./objects";
import { circle, cross, mid, perp, polygon, pt, tangent, triangle, two } from "./testing";

const ids = (objects: readonly StoredObject[]) => objects.map((o) => o.id);

describe("adding and deleting", () => {
  const base = [pt("A", 0, 0), pt("B", 100, 0)];

  it.each([
    ["a taken id", pt("A", 5, 5)],
    ["a missing dependency", two("segment", "s", "A", "Z")],
    ["a missing polygon vertex", polygon("g", ["A", "B", "Z"])],
    ["an empty id", pt("", 5, 5)],
  ])("refuses %s: the same list comes back", (_, object) => {
    expect(addObject(base, object)).toBe(base);
  });

  it("appends an object whose dependencies exist", () => {
    expect(ids(addObject(base, two("segment", "s", "A", "B")))).toEqual(["A", "B", "s"]);
  });

  it("deleting A removes AB, its midpoint and the perpendicular through that midpoint, and nothing else", () => {
    const objects = triangle([400, 500], [800, 500], [400, 200]);
    // In the full figure A also carries CA, N, the second perpendicular, F and the circle.
    expect(ids(deleteObject(objects, "A"))).toEqual(["B", "C", "BC"]);
    const small = [pt("A", 0, 0), pt("B", 100, 0), pt("C", 0, 100), two("segment", "AB", "A", "B"), mid("M", "A", "B"), perp("p", "AB", "M"), two("segment", "BC", "B", "C")];
    expect(ids(deleteObject(small, "A"))).toEqual(["B", "C", "BC"]);
  });

  it("deleting an id that is not there gives the same list", () => {
    expect(deleteObject(base, "Z")).toBe(base);
  });
});

describe("labels", () => {
  it.each([
    [0, "A"],
    [25, "Z"],
    [26, "A₁"],
    [27, "B₁"],
    [52, "A₂"],
    [26 * 10, "A₁₀"],
    [26 * 12 + 3, "D₁₂"],
  ])("label %i is %s", (n, label) => {
    expect(labelAt(n)).toBe(label);
  });

  it("the 27th point is A₁", () => {
    const points = Array.from({ length: 26 }, (_, i) => pt(`p${i}`, i, 0, labelAt(i)));
    expect(nextLabel(points)).toBe("A₁");
  });

  it("takes the first free label over every label of the board, gaps first", () => {
    expect(nextLabel([pt("a", 0, 0, "A"), mid("m", "a", "a", "B"), cross("x", "s", "t", 0, "D")])).toBe("C");
    expect(nextLabel([])).toBe("A");
  });
});

describe("hit testing", () => {
  // A segment along y = 0 from 0 to 100, a point just above its middle, a circle about (300, 0).
  const objects = [pt("A", 0, 0), pt("B", 100, 0), two("segment", "s", "A", "B"), pt("P", 50, 10), pt("O", 300, 0), pt("R", 340, 0), circle("c", "O", "R")];
  const evaluation = evaluate(objects);
  const hit = (x: number, y: number, zoom = 1, list = objects) => hitTest(list, list === objects ? evaluation : evaluate(list), { x, y }, zoom)?.id ?? null;

  it.each([
    ["a point wins over a nearer line listed after it", 4, 0, 1, "A"],
    ["a point wins over a nearer line listed before it", 50, 2, 1, "P"],
    ["the line when no point is near", 30, 3, 1, "s"],
    ["nothing beyond the segment's end", 115, 0, 1, null],
    ["the circle by its outline", 300, 41, 1, "c"],
    ["not the circle's inside", 310, 15, 1, null],
    ["12 screen pixels at zoom 2 are 6 units", 30, 7, 2, null],
    ["12 screen pixels at zoom 0.5 are 24 units", 20, 20, 0.5, "s"],
  ] as const)("%s", (_, x, y, zoom, expected) => {
    expect(hit(x, y, zoom)).toBe(expected);
  });

  it("the nearer of two points wins; an exact tie keeps the earlier", () => {
    const twins = [pt("P", 10, 0), pt("Q", 20, 0)];
    expect(hit(16, 0, 1, twins)).toBe("Q");
    expect(hit(15, 0, 1, twins)).toBe("P");
  });

  it("hidden and undefined objects are not hit", () => {
    const list = [{ ...pt("P", 10, 0), hidden: true }, pt("Q", null, 0), pt("R", 10, 5)];
    expect(hit(10, 0, 1, list)).toBe("R");
  });

  it("a polygon by its edges, the closing one included", () => {
    const list = [pt("A", 0, 0), pt("B", 100, 0), pt("C", 0, 100), polygon("g", ["A", "B", "C"])];
    expect(hit(0, 50, 1, list)).toBe("g");
    expect(hit(30, 30, 1, list)).toBe(null);
  });
});

describe("list entries that are not objects", () => {
  const objects = [null, 5, "x", pt("A", 1, 1), [], two("segment", "s", "A", "B"), pt("B", 9, 9)] as unknown as StoredObject[];

  it("are undefined, named ? and skipped by every reader", () => {
    const evaluation = evaluate(objects);
    expect(evaluation.at.map((s) => s !== undefined)).toEqual([false, false, false, true, false, false, true]);
    expect(objectNames(objects, evaluation)[0]).toBe("? (không xác định)");
    expect(nextLabel(objects)).toBe("C");
    expect(hitTest(objects, evaluation, { x: 1, y: 1 }, 1)?.id).toBe("A");
    expect(deleteObject(objects, "A")).toHaveLength(5);
  });
});

describe("names", () => {
  it("name each kind by its labels, with ? for a label that cannot be found", () => {
    const objects = [
      pt("a", 0, 0, "A"),
      pt("b", 100, 0, "B"),
      pt("c", 0, 100, "C"),
      two("segment", "s", "a", "b"),
      two("line", "l", "a", "c"),
      two("ray", "r", "b", "zz"),
      circle("k", "a", "b"),
      polygon("g", ["a", "b", "c"]),
      mid("m", "a", "b", "M"),
      cross("x", "s", "l", 0, "X"),
      perp("p", "s", "c"),
      perp("q", "s", "c", "parallel"),
      tangent("t", "k", "c", 0),
      { id: "n", kind: "point", x: 5, y: 5 },
    ];
    expect(objectNames(objects, evaluate(objects))).toEqual([
      "Điểm A",
      "Điểm B",
      "Điểm C",
      "Đoạn AB",
      "Đường thẳng AC",
      "Tia B? (không xác định)",
      "Đường tròn tâm A qua B",
      "Đa giác ABC",
      "Trung điểm M",
      "Giao điểm X",
      "Đường vuông góc qua C",
      "Đường song song qua C",
      "Tiếp tuyến từ C",
      "Điểm ?",
    ]);
  });
});
