import { describe, expect, it } from "vitest";
import { createDocument } from "../doc/document";
import { penStroke } from "../doc/testing";
import type { BoardPage, LooseItem } from "../doc/types";
import type { ExportPage } from "./pageBox";
import { paintPage, type PageTarget } from "./pagePainter";
import { registerKindPainter } from "./painters";

/** A target that records, in order, what is painted: texts, pictures, filled outlines and canvas pictures. */
function recordingTarget(pictures: string[] = []) {
  const log: string[] = [];
  const state: Record<string, unknown> = { fillStyle: "", strokeStyle: "", font: "", lineWidth: 1, globalAlpha: 1, textAlign: "start" };
  const g = new Proxy(state, {
    get: (target, name: string) => {
      if (name in target) return target[name];
      if (name === "fillText") return (text: string) => log.push(`text ${text}`);
      if (name === "measureText") return (text: string) => ({ width: 8 * text.length });
      if (name === "fill") return () => log.push(`fill ${String(target.fillStyle)}`);
      return () => undefined;
    },
    set: (target, name: string, value) => ((target[name] = value), true),
  });
  const target: PageTarget = {
    g: g as never,
    picture: (key) => (log.push(`picture ${key}`), pictures.includes(key)),
    canvasPicture: (box) => void log.push(`canvas picture ${box.join(",")}`),
  };
  return { target, log };
}

const board = (fields: Partial<BoardPage>): ExportPage => {
  const b = { ...createDocument("les_1", "T", "white", 0).pages[0], ...fields };
  return { board: b, paged: true, left: 0, top: 0, width: b.width, height: b.height };
};

const run = (target: PageTarget, page: ExportPage, datasetCredit = false) => {
  for (const _ of paintPage(target, page, { locale: "vi", datasetCredit }));
};

describe("page painter", () => {
  it("paints in its fixed order: pictures, base ink, 3D, text boxes, overlay ink, credit", () => {
    const { target, log } = recordingTarget();
    const asset = { assetHash: "ab", ext: "png", mime: "image/png", bytes: 1 };
    run(
      target,
      board({
        images: [{ id: "im1", x: 0, y: 0, width: 10, height: 10, asset } as LooseItem],
        strokes: [{ ...penStroke("s2"), layer: "overlay", color: "#ff0000" }, penStroke("s1")],
        threeDItems: [{ id: "td1", x: 0, y: 0, width: 420, height: 320, title: "Chóp" } as LooseItem],
        texts: [{ id: "tx1", x: 10, y: 10, width: 300, text: "Ghi chú", color: "#000000", fontSize: 16 }],
      }),
      true,
    );
    const first = (entry: string) => log.indexOf(entry);
    expect(first("picture ab.png#0")).toBeLessThan(first("fill #0f172a"));
    expect(first("fill #0f172a")).toBeLessThan(first("picture 3d:td1"));
    expect(first("text 3D: Chóp")).toBeLessThan(first("text Ghi chú"));
    expect(first("text Ghi chú")).toBeLessThan(first("fill #ff0000"));
    expect(log.at(-1)).toBe("text Mô hình 3D: NVIDIA SimReady Assets, giấy phép CC-BY-4.0");
  });

  it("shows a 3D item's current picture instead of its placeholder when there is one", () => {
    const { target, log } = recordingTarget(["3d:td1"]);
    run(target, board({ threeDItems: [{ id: "td1", x: 0, y: 0, title: "Chóp" } as LooseItem] }));
    expect(log).toContain("picture 3d:td1");
    expect(log).not.toContain("text 3D: Chóp");
  });

  it("frames items of a kind nobody paints with their title, and pictures a canvas-only painter's items", () => {
    registerKindPainter("calculators", { box: () => [5, 6, 25, 46], paintCanvas: () => undefined });
    const { target, log } = recordingTarget();
    run(
      target,
      board({
        webVideos: [{ id: "wv1", x: 0, y: 0, width: 480, height: 270, title: "Bài giảng video" } as LooseItem],
        calculators: [{ id: "ca1", x: 5, y: 6, degrees: false, history: [] }],
      }),
    );
    expect(log).toContain("text Bài giảng video");
    expect(log).toContain("canvas picture 5,6,25,46");
  });
});
