import { describe, expect, test } from "vitest";
import type { ClassroomTimer } from "../doc/types";
import type { RosterEntry } from "../shell/commandTypes";
import { CommandClient } from "../shell/commandClient";
import { PreviewBackend } from "../shell/previewBackend";
import { clampRadius, rotated, rulerLine } from "./instruments";
import { addName, CLASS_LABEL, IMPORTED_CLASS_LABEL, readRoster } from "./roster";
import { fairPick } from "./pick";
import { canStart, clockText, paused, reset, started, timeLeft } from "./timer";

const entry = (displayName: string, pickCount: number): RosterEntry => ({ id: "r" + displayName, classLabel: "Lớp mặc định", displayName, pickCount, lastPickedMs: null });

describe("fair pick", () => {
  const roster = [entry("Anh", 2), entry("Bình", 1), entry("Chi", 1)];
  test.each([
    [0, "Bình"],
    [0.49, "Bình"],
    [0.5, "Chi"],
    [0.99, "Chi"],
  ])("u = %s picks %s among the least called", (u, name) => {
    expect(fairPick(roster, u)?.displayName).toBe(name);
  });

  test("an empty roster picks no one; a roster of one always picks that student", () => {
    expect(fairPick([], 0.3)).toBeNull();
    for (const u of [0, 0.5, 0.999]) expect(fairPick([entry("Dũng", 7)], u)?.displayName).toBe("Dũng");
  });

  test("picking and counting round after round calls everyone once before anyone twice", () => {
    let list = [entry("An", 0), entry("Bảo", 0), entry("Cúc", 0), entry("Dương", 0)];
    const called: string[] = [];
    for (const u of [0.99, 0.7, 0.1, 0.5, 0.3]) {
      const chosen = fairPick(list, u)!;
      called.push(chosen.displayName);
      list = list.map((e) => (e.id === chosen.id ? { ...e, pickCount: e.pickCount + 1 } : e));
    }
    expect(new Set(called.slice(0, 4)).size).toBe(4);
  });
});

describe("timer", () => {
  const stopped: ClassroomTimer = { visible: true, x: 40, y: 40, initialSec: 300, remainingSec: 300, endsAtMs: null };

  test("pausing at 4 min 59.6 s shows 05:00 and resumes from 299.6 s", () => {
    const running = started(stopped, 1000);
    expect(running.endsAtMs).toBe(301_000);
    const held = paused(running, 1400);
    expect(held.remainingSec).toBeCloseTo(299.6);
    expect(clockText(timeLeft(held, 99_999))).toBe("05:00");
    expect(started(held, 2000).endsAtMs).toBeCloseTo(2000 + 299_600);
  });

  test("a running timer counts from its stored end and stops at 0", () => {
    const running = { ...stopped, endsAtMs: 60_000 };
    expect(timeLeft(running, 0)).toBe(60);
    expect(timeLeft(running, 120_000)).toBe(0);
    expect(clockText(3725)).toBe("62:05");
  });

  test("with 0 s left it cannot start until reset", () => {
    const empty = { ...stopped, remainingSec: 0 };
    expect(canStart(empty)).toBe(false);
    expect(started(empty, 5)).toBe(empty);
    expect(canStart(reset(empty))).toBe(true);
  });
});

describe("instruments", () => {
  test("a ruler at 90° stamps a vertical overlay line of its length down from its corner", () => {
    const line = rulerLine({ x: 160, y: 420, angle: 90, length: 480 }, { color: "#dc2626", width: 4.5 });
    expect(line).toMatchObject({ kind: "line", layer: "overlay", color: "#dc2626", width: 4.5 });
    expect(line.id).toMatch(/^sh_/);
    const [x1, y1, x2, y2] = line.points;
    expect([x1, y1, y2]).toEqual([160, 420, 900]);
    expect(x2).toBeCloseTo(160);
  });

  test.each([
    [0, 15],
    [345, 0],
    [350, 5],
  ])("+15° from %s° gives %s°", (from, to) => expect(rotated(from)).toBe(to));

  test.each([
    [10, 40],
    [300, 240],
    [121.6, 122],
  ])("the compass radius %s is held at %s", (r, held) => expect(clampRadius(r)).toBe(held));
});

describe("roster of the card", () => {
  test("names imported under the old default class are listed and picked with the card's own", async () => {
    const client = new CommandClient(new PreviewBackend());
    await client.call("roster_add", { classLabel: IMPORTED_CLASS_LABEL, name: "Hoa" });
    await client.call("roster_add", { classLabel: "Lớp 10A2", name: "Khác lớp" });
    expect(await addName(client, "  Minh  ")).toBe(true);
    expect(await addName(client, "   ")).toBe(false);
    const roster = await readRoster(client);
    expect(roster.map((e) => [e.displayName, e.classLabel])).toEqual([["Minh", CLASS_LABEL], ["Hoa", IMPORTED_CLASS_LABEL]]);
    expect(fairPick(roster, 0.99)?.displayName).toBe("Hoa");
  });
});
