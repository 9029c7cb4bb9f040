import { describe, expect, it } from "vitest";
import { createDocument } from "../doc/document";
import type { LooseItem } from "../doc/types";
import { evaluate } from "./evaluate";
import { figures, LOOK, pageWindow, viewRect, viewWindow, type Figure } from "./figures";
import type { StoredObject } from "./objects";
import { paintGeometry, type PathPainter } from "./paint";
import { circle, mid, polygon, pt, triangle, two } from "./testing";

const page = pageWindow(1280, 820);
const draw = (objects: StoredObject[], lit: string[] = [], window = page) => {
  const { shapes, points } = figures(objects, evaluate(objects), window, new Set(lit));
  return [...shapes, ...points];
};
const figure = (objects: StoredObject[], id: string, lit: string[] = []) => draw(objects, lit).find((f) => f.id === id);

describe("lines over their visible extent", () => {
  const diagonal = Math.hypot(1280, 820);
  const through = (kind: string, a: [number, number], b: [number, number]) => [pt("A", ...a), pt("B", ...b), two(kind, "l", "A", "B")];

  it.each([
    ["a line through the page centre reaches one diagonal each way", through("line", [600, 410], [700, 410]), [640 - diagonal, 410, 640 + diagonal, 410]],
    ["a ray starts at its origin", through("ray", [640, 410], [700, 410]), [640, 410, 640 + diagonal, 410]],
    ["a segment inside the window is whole", through("segment", [100, 200], [300, 400]), [100, 200, 300, 400]],
    ["a segment leaving the window is cut at it", through("segment", [640, 410], [640 + 2 * diagonal, 410]), [640, 410, 640 + diagonal, 410]],
  ] as const)("%s", (_, objects, ends) => {
    const f = figure([...objects], "l") as Extract<Figure, { kind: "line" }>;
    expect([f.x1, f.y1, f.x2, f.y2].map((v) => Math.round(v * 1e6) / 1e6)).toEqual(ends.map((v) => Math.round(v * 1e6) / 1e6));
  });

  it("a segment wholly outside the window is not drawn", () => {
    expect(figure(through("segment", [5000, 0], [6000, 0]), "l")).toBeUndefined();
  });

  it("on the infinite board no line ends within the view, wherever it is panned and zoomed", () => {
    for (const zoom of [0.25, 0.8, 1, 1.7, 4]) {
      for (let step = 0; step < 60; step++) {
        const camera = { zoom, panX: -step * 137.5, panY: step * 61.25 - 900, width: 1440, height: 860 };
        const w = viewWindow(camera);
        const v = viewRect(camera);
        for (const [x, y] of [[v.x, v.y], [v.x + v.width, v.y], [v.x, v.y + v.height], [v.x + v.width, v.y + v.height]]) {
          expect(Math.hypot(x - w.cx, y - w.cy)).toBeLessThan(w.r);
        }
      }
    }
  });

  it("on the infinite board a small pan keeps the window, so lines are not recomputed", () => {
    const at = (panX: number) => viewWindow({ zoom: 1, panX, panY: 0, width: 1440, height: 860 });
    const windows = new Set(Array.from({ length: 100 }, (_, i) => JSON.stringify(at(-i * 5))));
    expect(windows.size).toBeLessThanOrEqual(2);
  });
});

describe("the look of figures", () => {
  const objects = [
    pt("A", 0, 0),
    { ...pt("B", 100, 0), color: "#dc2626" },
    mid("M", "A", "B"),
    { ...two("segment", "s", "A", "B"), color: "#059669" },
    two("line", "l", "A", "M"),
    circle("c", "A", "B"),
    polygon("g", ["A", "B", "M"]),
    { ...pt("H", 5, 5), hidden: true },
    pt("U", null, 5),
  ];

  it.each([
    ["a free point: its colour or #0f172a, radius 4.5", "A", [], { kind: "point", color: "#0f172a", r: 4.5, label: "A", x: 0, y: 0 }],
    ["a free point with its own colour", "B", [], { color: "#dc2626" }],
    ["a defined point: #475569", "M", [], { color: "#475569", r: 4.5 }],
    ["a selected or pending point: amber, enlarged by 2", "M", ["M"], { color: "#f59e0b", r: 6.5 }],
    ["a line in its colour", "s", [], { kind: "line", color: "#059669" }],
    ["a line without one: #1d4ed8", "l", [], { color: "#1d4ed8" }],
    ["a pending line: amber", "s", ["s"], { color: "#f59e0b" }],
    ["a circle", "c", [], { kind: "circle", cx: 0, cy: 0, r: 100 }],
    ["a polygon as its vertex list", "g", [], { kind: "polygon", points: [0, 0, 100, 0, 50, 0] }],
  ] as const)("%s", (_, id, lit, expected) => {
    expect(figure(objects, id, [...lit])).toMatchObject(expected);
  });

  it("hidden and undefined objects are not drawn; points come after every shape", () => {
    expect(draw(objects).map((f) => f.id)).toEqual(["s", "l", "c", "g", "A", "B", "M"]);
  });
});

/** A painter that records every call; property writes are kept as calls too. */
function recorder() {
  const calls: [string, ...unknown[]][] = [];
  const g = new Proxy({} as PathPainter, {
    get: (_, name: string) => (...args: unknown[]) => calls.push([name, ...args]),
    set: (_, name: string, value) => (calls.push([`=${name}`, value]), true),
  });
  return { g, calls };
}

describe("the export painter", () => {
  const board = (objects: StoredObject[]) => ({ ...createDocument("les_1", "T", "white", 0).pages[0], geometry: objects as LooseItem[] });

  it("uses only path and text calls with finite numbers, labels in 16-unit italic", () => {
    const broken = [pt("N", null, 0), pt("H", Infinity, 0), two("segment", "s", "N", "H"), mid("X", "Y", "Z")];
    const { g, calls } = recorder();
    paintGeometry(g, board([...triangle([400, 500], [800, 500], [400, 200]), ...broken]));
    const allowed = new Set(["save", "restore", "beginPath", "moveTo", "lineTo", "arc", "closePath", "stroke", "fill", "fillText", "=strokeStyle", "=fillStyle", "=lineWidth", "=lineCap", "=lineJoin", "=font"]);
    expect(calls.filter(([name]) => !allowed.has(name))).toEqual([]);
    for (const [, ...args] of calls) for (const v of args) if (typeof v === "number") expect(Number.isFinite(v)).toBe(true);
    expect(calls).toContainEqual(["=font", `italic ${LOOK.labelSize}px serif`]);
    expect(calls.filter(([name]) => name === "fillText").map(([, text]) => text)).toEqual(["A", "B", "C", "M", "N", "F"]);
    // The circumcircle: centre F, radius 250.
    expect(calls.some(([name, x, y, r]) => name === "arc" && Math.abs((x as number) - 600) < 1e-9 && Math.abs((y as number) - 350) < 1e-9 && Math.abs((r as number) - 250) < 1e-9)).toBe(true);
  });

  it("paints nothing for a board without a construction", () => {
    const { g, calls } = recorder();
    paintGeometry(g, board([]));
    expect(calls).toEqual([]);
  });
});
