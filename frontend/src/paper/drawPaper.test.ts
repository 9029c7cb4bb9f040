import { describe, expect, it } from "vitest";
import { drawPaper, type PaperSurface } from "./drawPaper";
import { displayName, paperById, PAPER_PRESETS } from "./presets";

interface Recorded {
  lines: { x1: number; y1: number; x2: number; y2: number; color: string }[];
  rects: { x: number; y: number; w: number; h: number; color: string }[];
  texts: { text: string; x: number; y: number; color: string }[];
}

function recorder(withText = true): PaperSurface & { log: Recorded } {
  const log: Recorded = { lines: [], rects: [], texts: [] };
  let path: [number, number][] = [];
  const g = {
    log,
    fillStyle: "" as PaperSurface["fillStyle"],
    strokeStyle: "" as PaperSurface["strokeStyle"],
    lineWidth: 1,
    font: "",
    save() {},
    restore() {},
    fillRect(x: number, y: number, w: number, h: number) {
      log.rects.push({ x, y, w, h, color: String(g.fillStyle) });
    },
    beginPath() {
      path = [];
    },
    moveTo(x: number, y: number) {
      path.push([x, y]);
    },
    lineTo(x: number, y: number) {
      path.push([x, y]);
    },
    stroke() {
      for (let i = 1; i < path.length; i++) {
        const [x1, y1] = path[i - 1];
        const [x2, y2] = path[i];
        log.lines.push({ x1, y1, x2, y2, color: String(g.strokeStyle) });
      }
    },
    fillText: withText
      ? (text: string, x: number, y: number) => {
          log.texts.push({ text, x, y, color: String(g.fillStyle) });
        }
      : undefined,
  };
  return g;
}

function draw(paper: string, locale: "vi" | "en" = "vi", withText = true): Recorded {
  const g = recorder(withText);
  drawPaper(g, paper, 1280, 820, locale);
  return g.log;
}

describe("drawPaper", () => {
  it("draws 17 hour lines on the daily planner from 06:00 at y 60 to 22:00 at y 800", () => {
    const log = draw("planner_daily");
    const hourLines = log.lines.filter((l) => l.x1 === 0 && l.x2 === 460);
    expect(hourLines).toHaveLength(17);
    expect(Math.floor(hourLines[0].y1)).toBe(60);
    expect(Math.floor(hourLines[16].y1)).toBe(800);
    const hours = log.texts.filter((t) => /^\d\d:00$/.test(t.text));
    expect(hours.map((t) => t.text)).toEqual(Array.from({ length: 17 }, (_, k) => `${String(6 + k).padStart(2, "0")}:00`));
    expect(hours[0].y).toBe(56);
    expect(hours[16].y).toBe(796);
  });

  it("makes the k = 0 grid lines (the top and left edges) major", () => {
    const log = draw("grid_5mm");
    const at = (pick: (l: Recorded["lines"][number]) => boolean) => log.lines.find(pick)?.color;
    expect(at((l) => l.x1 === 0.5 && l.x2 === 0.5)).toBe("#cbd5e1");
    expect(at((l) => l.y1 === 0.5 && l.y2 === 0.5)).toBe("#cbd5e1");
    expect(at((l) => l.x1 === 24.5 && l.x2 === 24.5)).toBe("#e8eef6");
    expect(at((l) => l.x1 === 120.5 && l.x2 === 120.5)).toBe("#cbd5e1");
    expect(log.lines.filter((l) => l.x1 === l.x2)).toHaveLength(Math.ceil(1280 / 24));
  });

  it("draws an unknown paper id as the first preset", () => {
    expect(paperById("music").id).toBe("white");
    expect(draw("music")).toEqual({ lines: [], rects: [{ x: 0, y: 0, w: 1280, h: 820, color: "#ffffff" }], texts: [] });
  });

  it("labels the weekly planner in the board's locale", () => {
    const vi = draw("planner_weekly", "vi").texts.map((t) => t.text);
    const en = draw("planner_weekly", "en").texts.map((t) => t.text);
    expect(vi).toEqual(["KẾ HOẠCH TUẦN", "MỤC TIÊU ƯU TIÊN & TỔNG KẾT TUẦN", "Thứ 2", "Thứ 3", "Thứ 4", "Thứ 5", "Thứ 6", "Thứ 7", "CN"]);
    expect(en).toEqual(["WEEKLY PLANNER", "TOP PRIORITIES & WEEKLY REVIEW", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"]);
  });

  it("places the Cornell zones and skips text on a surface without it", () => {
    const log = draw("cornell", "en");
    expect(log.texts.map((t) => [t.text, t.x, t.y])).toEqual([
      ["Topic / Date", 20, 28],
      ["CUES & QUESTIONS", 20, 106],
      ["MAIN NOTES", 320, 106],
      ["SUMMARY", 20, 706],
    ]);
    const ruled = log.lines.filter((l) => l.x1 === 300 && l.x2 === 1280);
    expect(ruled).toHaveLength(Math.ceil((684 - 114) / 30));
    const noText = draw("cornell", "vi", false);
    expect(noText.texts).toEqual([]);
    expect(noText.lines.length).toBe(log.lines.length);
  });

  it("draws axes with arrow heads through the middle of the Oxy paper", () => {
    const log = draw("stem_axes");
    const axis = log.lines.filter((l) => l.color === "#334155");
    expect(axis).toContainEqual({ x1: 0, y1: 410, x2: 1280, y2: 410, color: "#334155" });
    expect(axis).toContainEqual({ x1: 1270, y1: 405, x2: 1278, y2: 410, color: "#334155" });
    expect(log.texts.map((t) => [t.text, t.x, t.y])).toEqual([
      ["x", 1262, 400],
      ["y", 650, 18],
      ["O", 624, 426],
    ]);
  });
});

describe("presets", () => {
  it("has unique ids with both locales' names and descriptions", () => {
    expect(new Set(PAPER_PRESETS.map((p) => p.id)).size).toBe(PAPER_PRESETS.length);
    expect(displayName(paperById("cornell"), "en")).toBe("Cornell Notes");
    expect(displayName(paperById("cornell"), "vi")).toBe("Ghi chú Cornell");
  });
});
