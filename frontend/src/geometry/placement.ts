// Where each drawn figure lies, written straight onto its SVG element. React creates the elements
// and keeps what they look like (colour, size, label); their positions change on every frame of a
// drag and are written here instead, only for the figures that moved, so a drag re-renders no
// element and compares nothing but numbers.
import type { Figure } from "./figures";

/** Whether `a` and `b` lie in the same place (they are figures of one kind). */
function samePlace(a: Figure, b: Figure): boolean {
  switch (a.kind) {
    case "line":
      return b.kind === "line" && a.x1 === b.x1 && a.y1 === b.y1 && a.x2 === b.x2 && a.y2 === b.y2;
    case "circle":
      return b.kind === "circle" && a.cx === b.cx && a.cy === b.cy && a.r === b.r;
    case "polygon":
      return b.kind === "polygon" && a.points.length === b.points.length && a.points.every((v, i) => v === b.points[i]);
    case "point":
      return b.kind === "point" && a.x === b.x && a.y === b.y;
  }
}

/**
 * Lines take their ends as typed lengths: no text is built and parsed, and a line's ends are not
 * style properties, so nothing is restyled. A point's position is one transform moving its disc and
 * label together.
 */
function place(el: Element, f: Figure): void {
  switch (f.kind) {
    case "line": {
      const line = el as SVGLineElement;
      line.x1.baseVal.value = f.x1;
      line.y1.baseVal.value = f.y1;
      line.x2.baseVal.value = f.x2;
      line.y2.baseVal.value = f.y2;
      return;
    }
    case "circle":
      el.setAttribute("cx", String(f.cx));
      el.setAttribute("cy", String(f.cy));
      el.setAttribute("r", String(f.r));
      return;
    case "polygon":
      el.setAttribute("points", f.points.join(" "));
      return;
    case "point":
      el.setAttribute("transform", `translate(${f.x} ${f.y})`);
      return;
  }
}

/** The elements of one layer by object id, and what was last written onto each. */
export class FigurePlacer {
  private readonly elements = new Map<string, Element>();
  private readonly placed = new WeakMap<Element, Figure>();

  /** The ref callback of the element of object `id`, with its cleanup. */
  attach(id: string, el: Element): () => void {
    this.elements.set(id, el);
    return () => {
      if (this.elements.get(id) === el) this.elements.delete(id);
    };
  }

  /** Writes the position of every figure whose element is not already there. */
  place(figures: readonly Figure[]): void {
    for (const f of figures) {
      const el = this.elements.get(f.id);
      if (!el) continue;
      const last = this.placed.get(el);
      if (last && samePlace(last, f)) continue;
      place(el, f);
      this.placed.set(el, f);
    }
  }
}
