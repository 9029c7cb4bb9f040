import { describe, expect, it } from "vitest";
import { evaluate, evaluated, type Resolved } from "./evaluate";
import type { StoredObject } from "./objects";
import { circle, cross, mid, moved, perp, polygon, pt, tangent, triangle, two } from "./testing";

const at = (objects: readonly StoredObject[], id: string) => evaluate(objects).byId.get(id);

function expectPoint(shape: Resolved | undefined, x: number, y: number) {
  expect(shape?.kind).toBe("point");
  if (shape?.kind !== "point") return;
  expect(shape.x).toBeCloseTo(x, 9);
  expect(shape.y).toBeCloseTo(y, 9);
}

/** Every number of every shape is finite, except the open parameter ends of rays and lines. */
function expectFinite(objects: readonly StoredObject[]) {
  for (const shape of evaluate(objects).byId.values()) {
    const { tMin, tMax, points, ...rest } = shape as unknown as Record<string, unknown>;
    for (const v of Object.values(rest)) if (typeof v === "number") expect(Number.isFinite(v)).toBe(true);
    for (const p of (points as { x: number; y: number }[] | undefined) ?? []) expect(Number.isFinite(p.x) && Number.isFinite(p.y)).toBe(true);
    for (const t of [tMin, tMax]) if (t !== undefined) expect(Number.isNaN(t)).toBe(false);
  }
}

describe("circumcircle of a triangle built from perpendicular bisectors", () => {
  const base = triangle([400, 500], [800, 500], [400, 200]);

  it.each([
    ["as drawn", base, [600, 350]],
    ["A moved to (400, 600)", moved(base, "A", 400, 600), [562.5, 400]],
  ] as const)("%s: F is the centre and the circle passes through A, B and C", (_, objects, [fx, fy]) => {
    const shapes = evaluate(objects).byId;
    expectPoint(shapes.get("F"), fx, fy);
    const k = shapes.get("k");
    expect(k?.kind).toBe("circle");
    if (k?.kind !== "circle") return;
    for (const v of ["A", "B", "C"]) {
      const p = shapes.get(v) as { x: number; y: number };
      expect(Math.hypot(p.x - k.cx, p.y - k.cy)).toBeCloseTo(k.r, 9);
    }
  });

  it("has radius 250 as drawn", () => {
    expect(at(base, "k")).toMatchObject({ kind: "circle", cx: expect.closeTo(600, 9), cy: expect.closeTo(350, 9), r: expect.closeTo(250, 9) });
  });

  it("loses F and the circle while C makes the bisectors parallel, and gets them back", () => {
    const flat = moved(base, "C", 1000, 500);
    const shapes = evaluate(flat).byId;
    expect(shapes.has("pM") && shapes.has("pN")).toBe(true);
    expect(shapes.has("F")).toBe(false);
    expect(shapes.has("k")).toBe(false);
    expectPoint(at(moved(flat, "C", 400, 200), "F"), 600, 350);
  });

  it("loses the side, its bisector, F and the circle while C lies on A, and gets them back", () => {
    const onA = moved(base, "C", 400, 500);
    const shapes = evaluate(onA).byId;
    for (const id of ["CA", "pN", "F", "k"]) expect(shapes.has(id)).toBe(false);
    for (const id of ["AB", "BC", "M", "N", "pM"]) expect(shapes.has(id)).toBe(true);
    expect(at(moved(onA, "C", 400, 200), "k")).toMatchObject({ r: expect.closeTo(250, 9) });
  });
});

describe("intersections", () => {
  const segmentAndCircle = (endX: number) => [
    pt("P", 100, 400),
    pt("Q", endX, 400),
    two("segment", "s", "P", "Q"),
    pt("O", 500, 400),
    pt("R", 750, 400),
    circle("c", "O", "R"),
    cross("X0", "s", "c", 0),
    cross("X1", "c", "s", 1),
  ];

  it("of a segment and a circle keeps each root on its own", () => {
    expectPoint(at(segmentAndCircle(900), "X0"), 250, 400);
    expectPoint(at(segmentAndCircle(900), "X1"), 750, 400);
    expectPoint(at(segmentAndCircle(600), "X0"), 250, 400);
    expect(at(segmentAndCircle(600), "X1")).toBeUndefined();
  });

  it("of a line passing beside a circle: none", () => {
    const beside = [pt("O", 500, 400), pt("R", 750, 400), circle("c", "O", "R"), pt("P", 0, 651), pt("Q", 1, 651), two("line", "l", "P", "Q"), cross("X0", "l", "c", 0), cross("X1", "l", "c", 1)];
    const shapes = evaluate(beside).byId;
    expect(shapes.has("X0") || shapes.has("X1")).toBe(false);
  });

  const twoLines = (kind: string) => [
    pt("A", 0, 0),
    pt("B", 100, 0),
    pt("C", 200, -50),
    pt("D", 200, 50),
    two(kind, "ab", "A", "B"),
    two(kind, "cd", "C", "D"),
    cross("X", "ab", "cd", 0),
    cross("Y", "ab", "cd", 1),
  ];

  it.each([
    ["segments crossing beyond the end of one", "segment", undefined],
    ["lines", "line", [200, 0]],
    ["rays from A and from C", "ray", [200, 0]],
  ] as const)("of two %s", (_, kind, expected) => {
    const shapes = evaluate(twoLines(kind)).byId;
    if (expected) expectPoint(shapes.get("X"), ...expected);
    else expect(shapes.has("X")).toBe(false);
    expect(shapes.has("Y")).toBe(false);
  });

  it("of a ray is only ahead of its origin", () => {
    const behind = [pt("A", 300, 0), pt("B", 400, 0), two("ray", "r", "A", "B"), pt("C", 200, -50), pt("D", 200, 50), two("line", "l", "C", "D"), cross("X", "r", "l", 0)];
    expect(at(behind, "X")).toBeUndefined();
  });

  it("keeps a crossing exactly at a segment's end", () => {
    const corner = [pt("A", 0, 0), pt("B", 100, 0), pt("C", 100, 100), two("segment", "ab", "A", "B"), two("segment", "bc", "B", "C"), cross("X", "ab", "bc", 0)];
    expectPoint(at(corner, "X"), 100, 0);
  });

  const circles = (c2x: number, r1: number, r2: number) => [
    pt("O1", 300, 400),
    pt("T1", 300 + r1, 400),
    pt("O2", c2x, 400),
    pt("T2", c2x + r2, 400),
    circle("k1", "O1", "T1"),
    circle("k2", "O2", "T2"),
    cross("X0", "k1", "k2", 0),
    cross("X1", "k1", "k2", 1),
  ];

  it("of two circles: which 0 lies left of the centre-to-centre direction on the y-down board", () => {
    expectPoint(at(circles(700, 250, 250), "X0"), 500, 250);
    expectPoint(at(circles(700, 250, 250), "X1"), 500, 550);
    // Seen from the other centre, the sides swap.
    const reversed = [...circles(700, 250, 250).slice(0, 6), cross("Z", "k2", "k1", 0)];
    expectPoint(at(reversed, "Z"), 500, 550);
  });

  it("of two circles of radius 50 whose centres are 100 apart: both are the touching point", () => {
    expectPoint(at(circles(400, 50, 50), "X0"), 350, 400);
    expectPoint(at(circles(400, 50, 50), "X1"), 350, 400);
  });

  it.each([
    ["concentric", circles(300, 100, 50)],
    ["separate", circles(700, 100, 100)],
    ["one inside the other", circles(320, 200, 50)],
  ])("of %s circles: none", (_, objects) => {
    const shapes = evaluate(objects).byId;
    expect(shapes.has("X0") || shapes.has("X1")).toBe(false);
  });
});

describe("tangents", () => {
  const from = (x: number, y: number) => [
    pt("O", 500, 400),
    pt("R", 800, 400),
    circle("c", "O", "R"),
    pt("F", x, y),
    tangent("t0", "c", "F", 0),
    tangent("t1", "c", "F", 1),
  ];

  /** The tangent line's touching point: where the radius meets it at a right angle. */
  function touching(shape: Resolved | undefined) {
    if (shape?.kind !== "line") throw new Error("no line");
    const t = (500 - shape.px) * shape.dx + (400 - shape.py) * shape.dy;
    return { x: shape.px + t * shape.dx, y: shape.py + t * shape.dy, tMin: shape.tMin, tMax: shape.tMax };
  }

  it("from outside: two full lines through the point, touching at (680, 640) and (680, 160)", () => {
    const shapes = evaluate(from(1000, 400)).byId;
    expect(touching(shapes.get("t0"))).toMatchObject({ x: expect.closeTo(680, 9), y: expect.closeTo(640, 9), tMin: -Infinity, tMax: Infinity });
    expect(touching(shapes.get("t1"))).toMatchObject({ x: expect.closeTo(680, 9), y: expect.closeTo(160, 9) });
    expect(shapes.get("t0")).toMatchObject({ px: 1000, py: 400 });
  });

  it("from a point on the circle: one line, perpendicular to the radius", () => {
    const shapes = evaluate(from(500, 100)).byId;
    expect(shapes.get("t0")).toMatchObject({ kind: "line", px: 500, py: 100, dy: expect.closeTo(0, 12) });
    expect(Math.abs((shapes.get("t0") as { dx: number }).dx)).toBeCloseTo(1, 12);
    expect(shapes.has("t1")).toBe(false);
  });

  it("from inside: none", () => {
    const shapes = evaluate(from(600, 400)).byId;
    expect(shapes.has("t0") || shapes.has("t1")).toBe(false);
  });
});

describe("lines built on lines", () => {
  it("parallel keeps the direction, perpendicular turns it by (−dy, dx); both are full lines", () => {
    const objects = [pt("A", 0, 0), pt("B", 3, 4), two("segment", "s", "A", "B"), pt("P", 10, 10), perp("par", "s", "P", "parallel"), perp("per", "s", "P")];
    const shapes = evaluate(objects).byId;
    expect(shapes.get("par")).toEqual({ kind: "line", px: 10, py: 10, dx: 0.6, dy: 0.8, tMin: -Infinity, tMax: Infinity });
    expect(shapes.get("per")).toEqual({ kind: "line", px: 10, py: 10, dx: -0.8, dy: 0.6, tMin: -Infinity, tMax: Infinity });
    expect(shapes.get("s")).toMatchObject({ tMin: 0, tMax: 5 });
  });
});

describe("undefined objects", () => {
  const good = [pt("A", 0, 0), pt("B", 100, 0), pt("C", 0, 100)];
  const table: [string, StoredObject[], string][] = [
    ["a null coordinate", [pt("P", null, 5)], "P"],
    ["a coordinate given as text", [pt("P", "12", 5)], "P"],
    ["a coordinate too large for a double (1e400)", [JSON.parse('{"id":"P","kind":"point","x":1e400,"y":0}')], "P"],
    ["a missing coordinate", [{ id: "P", kind: "point", y: 0 }], "P"],
    ["which 2", [...good, two("line", "l1", "A", "B"), two("line", "l2", "A", "C"), cross("X", "l1", "l2", 2)], "X"],
    ["which given as text", [...good, two("line", "l1", "A", "B"), two("line", "l2", "A", "C"), cross("X", "l1", "l2", "0")], "X"],
    ["a tangent with which 1.5", [...good, circle("c", "A", "B"), pt("F", 500, 0), tangent("t", "c", "F", 1.5)], "t"],
    ["a polygon of two points", [...good, polygon("g", ["A", "B"])], "g"],
    ["a polygon with a vertex that is not a point", [...good, two("segment", "s", "A", "B"), polygon("g", ["A", "B", "s"])], "g"],
    ["a segment between coincident points", [...good, pt("D", 0, 0), two("segment", "s", "A", "D")], "s"],
    ["a circle through its centre", [...good, circle("c", "A", "A")], "c"],
    ["parallel lines crossed", [...good, pt("D", 0, 50), pt("E", 100, 50), two("line", "l1", "A", "B"), two("line", "l2", "D", "E"), cross("X", "l1", "l2", 0)], "X"],
    ["a forward reference", [mid("M", "A", "B"), ...good], "M"],
    ["a self-reference", [...good, two("segment", "s", "s", "A")], "s"],
    ["a midpoint of a segment", [...good, two("segment", "s", "A", "B"), mid("M", "s", "A")], "M"],
    ["a perpendicular to a circle", [...good, circle("c", "A", "B"), perp("p", "c", "C")], "p"],
    ["an unknown kind", [...good, { id: "z", kind: "spiral", a: "A" }], "z"],
    ["a midpoint whose sum overflows", [pt("P", 1e308, 0), pt("Q", 1e308, 0), mid("M", "P", "Q")], "M"],
    ["a segment longer than a double", [pt("P", -1e308, 0), pt("Q", 1e308, 0), two("segment", "s", "P", "Q")], "s"],
    ["a step on an undefined point", [pt("P", null, 0), ...good, two("segment", "s", "P", "A"), mid("M", "P", "B")], "M"],
  ];

  it.each(table)("%s", (_, objects, id) => {
    expect(at(objects, id)).toBeUndefined();
    expectFinite(objects);
  });

  it("of two objects with one id the first counts; the second is not defined", () => {
    const objects = [pt("A", 1, 2), pt("A", 3, 4), pt("B", 5, 6)];
    const result = evaluate(objects);
    expect(result.byId.get("A")).toMatchObject({ x: 1, y: 2 });
    expect(result.at.map((s) => s !== undefined)).toEqual([true, false, true]);
  });

  it("a cycle of references ends: both are undefined", () => {
    const objects = [mid("M", "N", "A"), mid("N", "M", "A"), pt("A", 0, 0)];
    expect(evaluate(objects).at).toEqual([undefined, undefined, { kind: "point", x: 0, y: 0, label: "A" }]);
  });
});

describe("a list evaluated from the one before it", () => {
  // The triangle, with a forward reference to a later point, a self-reference, a second "A" and a
  // step with an empty id, all built on A; each step below edits the list left by the one before.
  const start: StoredObject[] = [
    ...triangle([400, 500], [800, 500], [400, 200]),
    mid("early", "A", "late"),
    two("segment", "self", "self", "A"),
    pt("A", 0, 0),
    { id: "", kind: "midpoint", a: "A", b: "B", label: "?" },
    pt("late", 900, 900),
    two("segment", "toLate", "A", "late"),
  ];
  const patch = (id: string, fields: Record<string, unknown>) => (list: StoredObject[]) => list.map((o) => (o.id === id ? { ...o, ...fields } : o));
  const steps: [string, (list: StoredObject[]) => StoredObject[]][] = [
    ["A moved: everything on A follows", (list) => moved(list, "A", 400, 600)],
    ["C moved onto A: AC, its bisector, F and the circle go", (list) => moved(list, "C", 400, 600)],
    ["C moved off A: they come back", (list) => moved(list, "C", 1000, 500)],
    ["the later point that a forward reference names moved", (list) => moved(list, "late", 100, 100)],
    ["the second A moved: nothing counts it", (list) => {
      const second = list.filter((o) => o.id === "A")[1];
      return list.map((o) => (o === second ? { ...o, x: 50 } : o));
    }],
    ["A's x not a number", patch("A", { x: null })],
    ["A back", (list) => moved(list, "A", 420, 610)],
    ["a line hidden and a point relabelled", (list) => patch("pN", { hidden: true })(patch("M", { label: "M'" })(list))],
    ["a midpoint built on other points", patch("N", { b: "B" })],
    ["B moved: that midpoint follows", (list) => moved(list, "B", 900, 450)],
    ["an object deleted", (list) => list.filter((o) => o.id !== "BC")],
    ["A moved again after a fresh evaluation", (list) => moved(list, "A", 300, 300)],
  ];

  it("always equals a fresh evaluation", () => {
    let list = start;
    expect(evaluated(list)).toEqual(evaluate(list));
    for (const [name, edit] of steps) {
      list = edit(list);
      expect(evaluated(list), name).toEqual(evaluate(list));
    }
  });

  it("resolves again only what a moved point changes", () => {
    const list = [pt("P", 0, 0), pt("Q", 10, 0), mid("M", "P", "Q"), pt("R", 5, 5), mid("S", "R", "Q")];
    const before = evaluated(list);
    const after = evaluated(moved(list, "P", 20, 0));
    expect(after.at.map((s, i) => s === before.at[i])).toEqual([false, true, false, true, true]);
  });
});
