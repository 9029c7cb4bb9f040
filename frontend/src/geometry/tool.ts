// The construction tool: the mode, the pending picks, the selection of "move" mode and whether the
// object list is open, kept outside the document. It turns taps on the board into construction
// steps (every object one tap creates goes in with one commit) and drags free points.
import { currentBoard, patchItem, updateCurrentBoard } from "../doc/document";
import { newId } from "../doc/ids";
import type { LessonDocument, LooseItem } from "../doc/types";
import { addObject, deleteObject, nextLabel } from "./construction";
import { evaluated, resolveObject, type Pt } from "./evaluate";
import { hitTest, type Hit } from "./hit";
import { idOf, type GeometryObject, type StoredObject } from "./objects";
import { MESSAGES, type GeometryMode } from "./texts";

export interface ToolState {
  mode: GeometryMode;
  /** Ids chosen so far for the object being built. */
  pending: readonly string[];
  /** The object selected in "move" mode. */
  selected: string | null;
  listOpen: boolean;
}

/** What the tool uses of the board editor. */
export interface ConstructionHost {
  readonly doc: LessonDocument;
  readonly zoom: number;
  readonly penColor: string;
  commit(doc: LessonDocument): void;
  /** Shows a message as an info toast. */
  info(text: string): void;
}

/** A pointer position on the board, with its screen position for the drag threshold. */
export interface ToolPoint extends Pt {
  sx: number;
  sy: number;
}

/** A press on a free point becomes a drag once the pointer has moved this many screen pixels. */
const DRAG_PIXELS = 4;

/** A pointer position that can be written into the document. */
const onBoard = (p: Pt) => Number.isFinite(p.x) && Number.isFinite(p.y);

const geometryOf = (doc: LessonDocument): readonly StoredObject[] => currentBoard(doc).geometry;

/** The objects one tap builds, added to the board's list one by one. */
class Draft {
  added = 0;
  constructor(public objects: readonly StoredObject[]) {}

  add(object: GeometryObject): boolean {
    const next = addObject(this.objects, object);
    if (next === this.objects) return false;
    this.objects = next;
    this.added++;
    return true;
  }

  label(): string {
    return nextLabel(this.objects);
  }

  /** Whether `object` would evaluate at the end of the list. */
  evaluates(object: GeometryObject): boolean {
    const { byId } = evaluated(this.objects);
    return resolveObject(object, (ref) => (typeof ref === "string" ? byId.get(ref) : undefined)) !== undefined;
  }
}

export class ConstructionTool {
  private current: ToolState = { mode: "segment", pending: [], selected: null, listOpen: true };
  private pressed: { at: ToolPoint; drag: string | null; dragging: boolean } | null = null;
  private readonly listeners = new Set<() => void>();

  constructor(private readonly host: ConstructionHost) {}

  get state(): ToolState {
    return this.current;
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private set(fields: Partial<ToolState>): void {
    this.current = { ...this.current, ...fields };
    for (const listener of this.listeners) listener();
  }

  setMode(mode: GeometryMode): void {
    this.pressed = null;
    this.set({ mode, pending: [], selected: null });
  }

  toggleList(): void {
    this.set({ listOpen: !this.current.listOpen });
  }

  /**
   * Drops the pending picks and the selection once they name an object that is not on the current
   * board (undo, redo, another page), and all of them while the tool is not in use.
   */
  sync(active: boolean): void {
    const { pending, selected } = this.current;
    if (!active) this.pressed = null;
    const ids = active ? new Set(geometryOf(this.host.doc).map(idOf)) : new Set<string>();
    const keptPending = pending.every((id) => ids.has(id)) ? pending : [];
    const keptSelected = selected !== null && ids.has(selected) ? selected : null;
    if (keptPending !== pending || keptSelected !== selected) this.set({ pending: keptPending, selected: keptSelected });
  }

  // ---- pointer ----------------------------------------------------------------------------

  press(p: ToolPoint): void {
    if (this.pressed || !onBoard(p)) return;
    this.sync(true);
    const drag = this.current.mode === "move" ? this.freePointAt(p) : null;
    this.pressed = { at: p, drag, dragging: false };
  }

  move(p: ToolPoint): void {
    const pressed = this.pressed;
    if (!pressed?.drag || !onBoard(p)) return;
    if (!pressed.dragging && Math.hypot(p.sx - pressed.at.sx, p.sy - pressed.at.sy) < DRAG_PIXELS) return;
    pressed.dragging = true;
    this.host.commit(patchItem(this.host.doc, "geometry", pressed.drag, { x: p.x, y: p.y }));
  }

  /** Ends a press: a tap acts where the pointer went down; a drag has already done its work. */
  release(): void {
    const pressed = this.pressed;
    this.pressed = null;
    if (pressed && !pressed.dragging) this.tap(pressed.at);
  }

  cancel(): void {
    this.pressed = null;
  }

  private freePointAt(p: Pt): string | null {
    const objects = geometryOf(this.host.doc);
    const hit = hitTest(objects, evaluated(objects), p, this.host.zoom);
    return hit && objects.find((o) => idOf(o) === hit.id)?.kind === "point" ? hit.id : null;
  }

  // ---- list -------------------------------------------------------------------------------

  deleteSelected(): void {
    const { selected } = this.current;
    if (selected !== null) this.remove(selected);
  }

  /** Deletes an object and everything built on it. */
  remove(id: string): void {
    this.setList(deleteObject(geometryOf(this.host.doc), id));
    this.sync(true);
  }

  setHidden(id: string, hidden: boolean): void {
    this.host.commit(patchItem(this.host.doc, "geometry", id, { hidden }));
  }

  private setList(objects: readonly StoredObject[]): void {
    if (objects === geometryOf(this.host.doc)) return;
    this.host.commit(updateCurrentBoard(this.host.doc, (board) => ({ ...board, geometry: objects as LooseItem[] })));
  }

  // ---- construction -----------------------------------------------------------------------

  private tap(q: Pt): void {
    const objects = geometryOf(this.host.doc);
    const hit = hitTest(objects, evaluated(objects), q, this.host.zoom);
    const { mode } = this.current;
    if (mode === "move") return this.set({ selected: hit?.id ?? null });
    const draft = new Draft(objects);
    const pending = this.build(mode, draft, q, hit);
    this.setList(draft.objects);
    if (pending !== undefined) this.set({ pending });
  }

  /** Adds what the tap builds to `draft`; returns the new pending picks, or undefined to keep them. */
  private build(mode: Exclude<GeometryMode, "move">, draft: Draft, q: Pt, hit: Hit | null): readonly string[] | undefined {
    const pending = this.current.pending;
    const first = pending[0];
    const color = this.host.penColor;
    switch (mode) {
      case "point":
        this.pickPoint(draft, q, hit);
        return undefined;
      case "segment":
      case "line":
      case "ray":
      case "circle":
      case "midpoint": {
        const m = this.pickPoint(draft, q, hit);
        if (first === undefined || first === m) return [m];
        if (mode === "circle") draft.add({ id: newId("geo"), kind: "circle", center: first, through: m, color });
        else if (mode === "midpoint") draft.add({ id: newId("geo"), kind: "midpoint", a: first, b: m, label: draft.label() });
        else draft.add({ id: newId("geo"), kind: mode, a: first, b: m, color });
        return [];
      }
      case "polygon": {
        const m = this.pickPoint(draft, q, hit);
        if (pending.length >= 3 && m === first) {
          draft.add({ id: newId("geo"), kind: "polygon", points: [...pending], color });
          return [];
        }
        return pending.includes(m) ? undefined : [...pending, m];
      }
      case "intersection": {
        if (hit?.shape.kind !== "line" && hit?.shape.kind !== "circle") {
          this.host.info(MESSAGES.pickCurve);
          return undefined;
        }
        if (first === undefined || first === hit.id) return [hit.id];
        for (const which of [0, 1] as const) {
          const candidate = { id: newId("geo"), kind: "intersection", a: first, b: hit.id, which, label: "" } as const;
          if (draft.evaluates(candidate)) draft.add({ ...candidate, label: draft.label() });
        }
        if (draft.added === 0) this.host.info(MESSAGES.noCrossing);
        return [];
      }
      case "perpendicular":
      case "parallel": {
        if (first === undefined) {
          if (hit?.shape.kind === "line") return [hit.id];
          this.host.info(MESSAGES.pickLineFirst);
          return undefined;
        }
        const m = this.pickPoint(draft, q, hit);
        draft.add({ id: newId("geo"), kind: mode, line: first, through: m, color });
        return [];
      }
      case "tangent": {
        if (first === undefined) {
          if (hit?.shape.kind === "circle") return [hit.id];
          this.host.info(MESSAGES.pickCircleFirst);
          return undefined;
        }
        const m = this.pickPoint(draft, q, hit);
        let made = 0;
        for (const which of [0, 1] as const) {
          const candidate = { id: newId("geo"), kind: "tangent", circle: first, from: m, which, color } as const;
          if (draft.evaluates(candidate) && draft.add(candidate)) made++;
        }
        if (made === 0) this.host.info(MESSAGES.pointInside);
        return [];
      }
    }
  }

  /** The point under the tap, or a new free point there with the next label. */
  private pickPoint(draft: Draft, q: Pt, hit: Hit | null): string {
    if (hit?.shape.kind === "point") return hit.id;
    const id = newId("geo");
    draft.add({ id, kind: "point", x: q.x, y: q.y, label: draft.label() });
    return id;
  }
}
