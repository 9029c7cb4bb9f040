import { describe, expect, test } from "vitest";
import { parseDocument } from "./document";

// 1e400 stands for what no JSON writer should produce but a reader turns into Infinity.
const load = (fields: Record<string, unknown>) =>
  parseDocument(JSON.stringify({ schemaVersion: 2, id: "les_1", pages: [{ id: "pg_1" }], ...fields }).replaceAll('"1e400"', "1e400"));

describe("classroom records on load", () => {
  test("missing, non-finite and wrongly typed timer fields take their defaults; good ones and unknown ones stay", () => {
    const doc = load({ classroomTimer: { visible: true, x: "40", y: "1e400", remainingSec: null, initialSec: 120, endsAtMs: "soon", note: 1 } });
    expect(doc.classroomTimer).toEqual({ visible: true, x: 40, y: 40, initialSec: 120, remainingSec: 300, endsAtMs: null, note: 1 });
  });

  test("a running timer keeps its end; a record that is not an object is the default", () => {
    expect(load({ classroomTimer: { endsAtMs: 1_700_000_000_000 } }).classroomTimer.endsAtMs).toBe(1_700_000_000_000);
    expect(load({ classroomTimer: { endsAtMs: "1e400" } }).classroomTimer.endsAtMs).toBeNull();
    expect(load({ classroomTimer: [1, 2], classroomPicker: "x" })).toMatchObject({
      classroomTimer: { visible: false, x: 40, y: 40, initialSec: 300, remainingSec: 300, endsAtMs: null },
      classroomPicker: { visible: false, x: 40, y: 160 },
    });
  });

  test("the picker keeps its position and takes defaults for the rest", () => {
    expect(load({ classroomPicker: { x: 500, visible: "yes" } }).classroomPicker).toEqual({ visible: false, x: 500, y: 160 });
  });

  test("instruments: null or absent stays hidden, a partial one is completed, a non-object is hidden", () => {
    const doc = load({ stemTools: { ruler: { x: 10, angle: null }, protractor: null, compass: 5, axes2d: { step: 20, width: "1e400" } } });
    expect(doc.stemTools).toEqual({
      ruler: { x: 10, y: 420, angle: 0, length: 480 },
      protractor: null,
      compass: null,
      axes2d: { x: 200, y: 120, width: 520, height: 360, step: 20 },
    });
  });
});
