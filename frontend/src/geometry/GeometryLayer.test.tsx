// @vitest-environment jsdom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { describe, expect, it } from "vitest";
import type { LessonCommands } from "../board/saver";
import { BoardSession } from "../board/session";
import { createDocument } from "../doc/document";
import type { LooseItem } from "../doc/types";
import { GeometryBar } from "./GeometryBar";
import { GeometryLayer } from "./GeometryLayer";
import type { StoredObject } from "./objects";
import { circle, mid, pt, two } from "./testing";
import { constructionTool } from "./wiring";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// jsdom has no typed SVG lengths: a line's ends written through them land in its attributes, as in a browser.
for (const name of ["x1", "y1", "x2", "y2"]) {
  Object.defineProperty(SVGElement.prototype, name, {
    get(this: SVGElement) {
      const el = this;
      return { baseVal: { set value(v: number) { el.setAttribute(name, String(v)); } } };
    },
  });
}

const never = () => new Promise<never>(() => {});
const commands: LessonCommands = { save: never, open: never, newId: never, restorePrev: never };

/** The layer and the bar over a session showing `objects`, with the geometry tool active. */
function show(objects: StoredObject[]) {
  const session = new BoardSession({ commands });
  const doc = createDocument("les_1", "T", "white", 0);
  session.engine.load({ ...doc, pages: [{ ...doc.pages[0], geometry: objects as LooseItem[] }] });
  session.engine.setTool("geometry");
  const tool = constructionTool(session, () => {});
  const container = document.body.appendChild(document.createElement("div"));
  act(() =>
    createRoot(container).render(
      <>
        <GeometryLayer session={session} tool={tool} />
        <GeometryBar session={session} tool={tool} />
      </>,
    ),
  );
  /** Presses at `from` and moves through `to`, one act (one frame) per move. */
  const drag = (from: [number, number], ...to: [number, number][]) => {
    act(() => {
      session.engine.beginGesture();
      tool.press({ x: from[0], y: from[1], sx: 0, sy: 0 });
    });
    for (const [x, y] of to) act(() => tool.move({ x, y, sx: 50, sy: 0 }));
    act(() => {
      tool.release();
      session.engine.endGesture();
    });
  };
  const texts = (selector: string) => [...container.querySelectorAll(selector)].map((el) => el.textContent);
  return { session, tool, container, drag, texts };
}

/** The numbers of the position of each drawn figure, by object id, as the DOM holds them. */
function drawn(container: HTMLElement): Record<string, number[]> {
  const position = (el: Element) => {
    const text = { line: "x1 y1 x2 y2", circle: "cx cy r", polygon: "points", g: "transform" }[el.tagName];
    return text!.split(" ").flatMap((name) => (el.getAttribute(name) ?? "").match(/-?\.?\d[\d.e+-]*/g)?.map(Number) ?? [NaN]);
  };
  return Object.fromEntries([...container.querySelectorAll("[data-id]")].map((el) => [(el as HTMLElement).dataset.id!, position(el)]));
}

/** The object ids whose elements change while `work` runs. */
async function touched(container: HTMLElement, work: () => void): Promise<string[]> {
  const ids = new Set<string>();
  const observer = new MutationObserver((records) => {
    for (const r of records) {
      const owner = (r.target instanceof Element ? r.target : r.target.parentElement)?.closest("[data-id]");
      if (owner) ids.add((owner as HTMLElement).dataset.id!);
    }
  });
  observer.observe(container.querySelector("svg")!, { subtree: true, attributes: true, childList: true, characterData: true });
  work();
  await Promise.resolve();
  observer.disconnect();
  return [...ids].sort();
}

describe("the geometry layer and bar", () => {
  const figure = [pt("A", 100, 100), pt("B", 300, 100), two("segment", "s", "A", "B"), mid("M", "A", "B"), circle("k", "M", "B"), pt("Q", 600, 500)];

  it("a drag touches only the elements of objects whose shape changed", async () => {
    const { container, drag, tool } = show(figure);
    act(() => tool.setMode("move"));
    expect(await touched(container, () => drag([600, 500], [620, 480]))).toEqual(["Q"]);
    expect(await touched(container, () => drag([300, 100], [300, 160]))).toEqual(["B", "M", "k", "s"]);
  });

  it("every dependent follows each move of a drag and returns with its undo", () => {
    const { container, drag, tool, session } = show(figure);
    act(() => tool.setMode("move"));
    const at = (by: Record<string, number[]>) => Object.entries(by).map(([id, v]) => [id, v.map((n) => Math.round(n * 1e6) / 1e6)]);
    const start = { B: [300, 100], s: [100, 100, 300, 100], M: [200, 100], k: [200, 100, 100] };
    expect(at(drawn(container))).toEqual(expect.arrayContaining(at(start)));
    const moves: [number, number][] = [[300, 130], [260, 160], [300, 300]];
    drag([300, 100], ...moves);
    const [bx, by] = moves[2];
    const moved = { B: [bx, by], s: [100, 100, bx, by], M: [200, 200], k: [200, 200, Math.hypot(100, 100)] };
    expect(at(drawn(container))).toEqual(expect.arrayContaining(at(moved)));
    act(() => session.engine.undo());
    expect(at(drawn(container))).toEqual(expect.arrayContaining(at(start)));
    act(() => session.engine.redo());
    expect(at(drawn(container))).toEqual(expect.arrayContaining(at(moved)));
  });

  it("draws nothing of an object that does not evaluate and lists it as undefined", () => {
    const { container, drag, tool, texts } = show(figure);
    act(() => tool.setMode("move"));
    drag([300, 100], [100, 100]);
    expect([...container.querySelectorAll("[data-id]")].map((el) => (el as HTMLElement).dataset.id)).toEqual(["A", "B", "M", "Q"]);
    expect(texts(".geometry-list li > span")).toEqual(["Điểm A", "Điểm B", "Đoạn AB (không xác định)", "Trung điểm M", "Đường tròn tâm M qua B (không xác định)", "Điểm Q"]);
  });

  it("the bar shows the prompt with the picks, the list toggle, and the delete button only for a selection", () => {
    const { container, tool, texts, session } = show(figure);
    const prompt = () => container.querySelector("[data-testid=geometry-prompt]")!.textContent;
    const buttons = () => texts(".geometry-bar button");
    expect(prompt()).toBe("Chọn 2 điểm");
    const tap = (x: number, y: number) =>
      act(() => {
        tool.press({ x, y, sx: 0, sy: 0 });
        tool.release();
      });
    tap(600, 500);
    expect(prompt()).toBe("Chọn 2 điểm · đã chọn 1");
    expect(container.querySelector('[data-id="Q"]')!.getAttribute("fill")).toBe("#f59e0b");
    act(() => tool.setMode("move"));
    expect(prompt()).toBe("Kéo điểm tự do để biến đổi hình; chạm để chọn.");
    expect(buttons()).not.toContain("Xoá đối tượng đã chọn");
    tap(600, 500);
    expect(buttons()).toContain("Xoá đối tượng đã chọn");
    act(() => tool.toggleList());
    expect(buttons()).toContain("Danh sách (6)");
    expect(container.querySelector(".geometry-list")).toBeNull();
    act(() => session.engine.setTool("pen"));
    expect(container.querySelector(".geometry-bar")).toBeNull();
    expect((container.querySelector("svg") as SVGElement).style.pointerEvents).toBe("none");
  });

  it("a tap on the layer is one undo step, the gesture closed by its release", () => {
    const { container, session, texts } = show([]);
    const svg = container.querySelector("svg")!;
    // The page, 1280 × 820 units, shown at half size from (100, 50) on the screen.
    svg.getBoundingClientRect = () => ({ left: 100, top: 50, width: 640, height: 410 }) as DOMRect;
    const pointer = (type: string, x: number, y: number) =>
      act(() => {
        svg.dispatchEvent(new MouseEvent(type, { bubbles: true, clientX: x, clientY: y }) as PointerEvent);
      });
    for (const [x, y] of [[300, 250], [500, 250]]) {
      pointer("pointerdown", x, y);
      pointer("pointerup", x, y);
    }
    const geometry = () => session.current.doc.pages[0].geometry;
    expect(geometry().map((o) => [o.kind, o.x, o.y])).toEqual([["point", 400, 400], ["point", 800, 400], ["segment", undefined, undefined]]);
    expect(texts(".geometry-list li > span")).toEqual(["Điểm A", "Điểm B", "Đoạn AB"]);
    session.engine.undo();
    expect(geometry()).toHaveLength(1);
  });

  it("an empty board says how to start", () => {
    const { texts } = show([]);
    expect(texts(".geometry-bar p")).toContain("Chưa có hình. Chọn một chế độ rồi chạm lên trang.");
  });
});
