import { describe, expect, it } from "vitest";
import { fitPage, panToPagePoint, toBoard, toScreen, zoomAt, type Camera } from "./camera";

const view: Camera = { zoom: 1, panX: 0, panY: 0, width: 2000, height: 1200, dpr: 1 };

describe("camera", () => {
  it("fits a 1280 × 820 page in a 2000 × 1200 view at 1152/820, centred", () => {
    const c = fitPage(view, 1280, 820);
    expect(c.zoom).toBeCloseTo(1152 / 820, 10);
    expect(c.panX).toBeCloseTo((2000 - 1280 * c.zoom) / 2);
    expect(c.panY).toBeCloseTo(24);
  });

  it.each([
    [{ width: 8000, height: 6000 }, 2],
    [{ width: 200, height: 100 }, 0.25],
  ])("clamps the fit zoom in view %o to %s", (size, zoom) => {
    expect(fitPage({ ...view, ...size }, 1280, 820).zoom).toBe(zoom);
  });

  it("keeps the board point under the pointer fixed and stops at zoom 6", () => {
    const before = toBoard(view, 300, 200);
    const c = zoomAt(view, 2.5, 300, 200);
    const after = toScreen(c, before.x, before.y);
    expect(after.x).toBeCloseTo(300);
    expect(after.y).toBeCloseTo(200);
    expect(zoomAt(c, 100, 0, 0).zoom).toBe(6);
  });

  it("centres the view on a board point", () => {
    const c = panToPagePoint({ ...view, zoom: 2 }, 100, 50);
    expect(toScreen(c, 100, 50)).toEqual({ x: 1000, y: 600 });
  });
});
