import { describe, expect, it } from "vitest";
import { createDocument } from "../doc/document";
import type { BoardPage, StrokeItem } from "../doc/types";
import { cutStroke, eraseAt } from "./erase";
import { recognizeShape } from "./recognizer";
import { lassoSelect } from "./selection";
import { smoothSamples } from "./smoothing";

/** Samples along a polyline through the corners, about one unit apart. */
function trace(corners: [number, number][], pressure = 0.5): number[] {
  const out: number[] = [];
  for (let i = 1; i < corners.length; i++) {
    const [ax, ay] = corners[i - 1];
    const [bx, by] = corners[i];
    const steps = Math.max(1, Math.round(Math.hypot(bx - ax, by - ay)));
    for (let k = i === 1 ? 0 : 1; k <= steps; k++) out.push(ax + ((bx - ax) * k) / steps, ay + ((by - ay) * k) / steps, pressure);
  }
  return out;
}

const stroke = (points: number[], id = "st_a"): StrokeItem => ({
  id,
  tool: "pen",
  color: "#dc2626",
  width: 4.5,
  layer: "base",
  bbox: [Math.min(...points.filter((_, i) => i % 3 === 0)), Math.min(...points.filter((_, i) => i % 3 === 1)), Math.max(...points.filter((_, i) => i % 3 === 0)), Math.max(...points.filter((_, i) => i % 3 === 1))],
  points,
});

const board = (strokes: StrokeItem[]): BoardPage => ({ ...createDocument("les_1", "T", "white", 0).pages[0], strokes });

describe("recognizeShape", () => {
  it("turns a near-closed four-corner loop into a rect spanning the loop's box", () => {
    const loop = trace([[100, 100], [300, 100], [300, 300], [100, 300], [101, 104]]);
    expect(recognizeShape(loop)).toEqual({ kind: "rect", points: [100, 100, 300, 300] });
  });

  it.each<[string, [number, number][], string | null]>([
    ["a 20-unit scribble", [[0, 0], [20, 4], [2, 10], [18, 16], [0, 20]], null],
    ["a straight drag", [[0, 0], [200, 10]], "line"],
    ["a closed triangle", [[100, 300], [200, 100], [300, 300], [104, 296]], "triangle"],
    ["an open zigzag", [[0, 0], [100, 100], [200, 0], [300, 100]], null],
  ])("recognises %s as %s", (_name, corners, kind) => {
    expect(recognizeShape(trace(corners))?.kind ?? null).toBe(kind);
  });

  it("recognises a traced circle as an ellipse", () => {
    const pts: number[] = [];
    for (let a = 0; a <= 2 * Math.PI + 0.01; a += 0.05) pts.push(200 + 80 * Math.cos(a), 150 + 50 * Math.sin(a), 0.5);
    expect(recognizeShape(pts)?.kind).toBe("ellipse");
  });
});

describe("smoothSamples", () => {
  it("drops close samples, cuts corners and keeps both ends", () => {
    const raw = [0, 0, 0.2, 0.5, 0, 0.2, 10, 0, 0.6, 10, 10, 1];
    const expected = [0, 0, 0.2, 7.5, 0, 0.5, 10, 2.5, 0.7, 10, 10, 1];
    const smoothed = smoothSamples(raw);
    expect(smoothed).toHaveLength(expected.length);
    smoothed.forEach((v, i) => expect(v).toBeCloseTo(expected[i], 9));
  });

  it("keeps a two-sample stroke and the last sample even when close", () => {
    expect(smoothSamples([0, 0, 0.5, 1, 0, 0.5])).toEqual([0, 0, 0.5, 1, 0, 0.5]);
  });
});

describe("partial erasing", () => {
  const line = stroke(trace([[0, 0], [200, 0]], 0.4));

  it("cuts through the middle into two strokes with new ids and the original's style", () => {
    const pieces = cutStroke(line, 100, 0, 12);
    expect(pieces).toHaveLength(2);
    const [left, right] = pieces!;
    for (const piece of pieces!) {
      expect(piece.id).not.toBe(line.id);
      expect(piece).toMatchObject({ color: "#dc2626", width: 4.5, tool: "pen", layer: "base" });
    }
    const r = 12 + 4.5 / 2;
    expect(left.bbox[2]).toBeCloseTo(100 - r);
    expect(right.bbox[0]).toBeCloseTo(100 + r);
    expect(left.points[left.points.length - 1]).toBeCloseTo(0.4);
  });

  it("leaves strokes the circle does not reach untouched and removes a dot inside it", () => {
    const b = board([line]);
    expect(eraseAt(b, 100, 60, 12, "partial")).toBe(b);
    const dot = stroke([5, 5, 0.5], "st_dot");
    expect(eraseAt(board([dot]), 6, 6, 12, "partial").strokes).toEqual([]);
  });

  it("removes whole strokes in stroke mode", () => {
    const other = stroke(trace([[0, 100], [200, 100]]), "st_b");
    expect(eraseAt(board([line, other]), 50, 5, 12, "stroke").strokes.map((s) => s.id)).toEqual(["st_b"]);
  });
});

describe("lassoSelect", () => {
  const square = [0, 0, 100, 0, 100, 100, 0, 100];

  it("selects strokes with at least 45 % of samples inside, by the even-odd rule", () => {
    const inside = stroke(trace([[10, 50], [90, 50]]), "in");
    const half = stroke(trace([[50, 50], [150, 50]]), "half");
    const outside = stroke(trace([[60, 50], [200, 50]]), "out");
    expect([...lassoSelect(board([inside, half, outside]), square).strokes]).toEqual(["in", "half"]);
  });

  it("does not select inside the hole of a self-crossing loop", () => {
    const figure = [0, 0, 100, 0, 100, 100, 20, 100, 20, 20, 80, 20, 80, 80, 0, 80];
    const inHole = stroke(trace([[40, 50], [60, 50]]), "hole");
    expect(lassoSelect(board([inHole]), figure).strokes.size).toBe(0);
  });
});
