// One board session: the engine, the autosave and the state the screens show, with a
// subscription for React. The host wires commands and toasts in.
import { appendItem, currentBoard, patchItem, removeItems } from "../doc/document";
import { newId } from "../doc/ids";
import { warmSerialisation } from "../doc/serialise";
import type { LessonDocument } from "../doc/types";
import type { InputMode } from "./arbiter";
import { toBoard } from "./camera";
import { BoardEngine, type EngineHost, type UiSnapshot } from "./engine";
import type { SaveStatus } from "../shell/appStore";
import { LessonSaver, type LessonCommands } from "./saver";
import type { ToolEvent } from "./tools";

export interface BoardState {
  snapshot: UiSnapshot;
  doc: LessonDocument;
  saveStatus: SaveStatus;
  /** Text box that should take the focus (just placed by the text tool). */
  focusText: string | null;
}

export interface SessionOptions {
  commands: LessonCommands;
  inputMode?: InputMode;
  host?: Pick<EngineHost, "loadBackground">;
  onToolEvent?: (event: ToolEvent) => void;
}

export type DoubleTap = Parameters<NonNullable<EngineHost["onDoubleTap"]>>[0];

const NEW_TEXT = { width: 260, fontSize: 20 };
const IDLE_SLICE_MS = 4;

/**
 * Runs a job a few milliseconds at a time between frames, once `ready` holds: a lesson just shown
 * has its ink painted before any of this.
 */
function warmInIdleTime(job: Generator<void, void, void>, ready: () => boolean): void {
  const later = () => requestAnimationFrame(() => setTimeout(step, 0));
  const step = () => {
    if (!ready()) return later();
    const start = performance.now();
    while (performance.now() - start < IDLE_SLICE_MS) if (job.next().done) return;
    setTimeout(step, 0);
  };
  later();
}

export class BoardSession {
  readonly engine: BoardEngine;
  readonly saver: LessonSaver;
  private state: BoardState;
  private readonly listeners = new Set<() => void>();
  private warming: Generator<void, void, void> | null = null;
  /** Foreground jobs (exports) under way: idle-time preparation waits until none is. */
  private busy = 0;
  private readonly doubleTaps = new Set<(tap: DoubleTap) => void>();

  constructor(options: SessionOptions) {
    this.saver = new LessonSaver(options.commands, (saveStatus) => this.set({ saveStatus }));
    this.engine = new BoardEngine(
      {
        ...options.host,
        onDoubleTap: (tap) => this.doubleTaps.forEach((listener) => listener(tap)),
        onSnapshot: (snapshot) => this.set({ snapshot }),
        onDocShown: (doc) => {
          this.set({ doc, focusText: null });
          // Only the document on show is worth preparing for its first save.
          this.warming?.return();
          this.warming = warmSerialisation(doc);
          warmInIdleTime(this.warming, () => this.engine.inkDrawn && this.busy === 0);
        },
        onDocChange: (doc) => {
          this.set({ doc });
          if (!this.engine.isPlaceholder) this.saver.schedule(doc);
        },
        onEvent: (event) => {
          if (event.type === "place-text") this.placeText(event.x, event.y);
          options.onToolEvent?.(event);
        },
      },
      options.inputMode ?? "auto",
    );
    this.state = { snapshot: this.engine.snapshot(), doc: this.engine.doc, saveStatus: this.saver.status, focusText: null };
  }

  /**
   * Runs a long foreground job (an export) with the board's idle-time preparation held back, so
   * that the two do not share the frames between them.
   */
  async whileBusy<T>(job: () => Promise<T>): Promise<T> {
    this.busy++;
    try {
      return await job();
    } finally {
      this.busy--;
    }
  }

  /** Calls `listener` with each double tap of a finger on the board (board pixels, contact size). */
  onDoubleTap(listener: (tap: DoubleTap) => void): () => void {
    this.doubleTaps.add(listener);
    return () => this.doubleTaps.delete(listener);
  }

  get current(): BoardState {
    return this.state;
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private set(fields: Partial<BoardState>): void {
    this.state = { ...this.state, ...fields };
    for (const listener of this.listeners) listener();
  }

  /** Opens a lesson into the board; resolves to the opening notice (may be empty). */
  async open(id: string): Promise<string> {
    // The shown lesson is on its way out: its warm-up would only take time from the reply.
    this.warming?.return();
    const { doc, notice } = await this.saver.open(id);
    this.engine.load(doc);
    return notice;
  }

  private placeText(x: number, y: number): void {
    const id = newId("tx");
    const { color } = this.engine.snapshot();
    this.engine.commit(appendItem(this.engine.doc, "texts", { id, x, y, width: NEW_TEXT.width, text: "", color, fontSize: NEW_TEXT.fontSize }));
    this.set({ focusText: id });
  }

  /** Places a text box in the middle of the view: how the keyboard places one. */
  placeTextInView(): void {
    const view = this.engine.view;
    const { x, y } = toBoard(view, view.width / 2, view.height / 2);
    this.placeText(Math.round(x - NEW_TEXT.width / 2), Math.round(y - NEW_TEXT.fontSize));
  }

  editText(id: string, fields: { text?: string; x?: number; y?: number }): void {
    this.engine.commit(patchItem(this.engine.doc, "texts", id, fields));
  }

  /** A text box whose text was emptied is removed when it loses focus. */
  leaveText(id: string): void {
    const box = currentBoard(this.engine.doc).texts.find((t) => t.id === id);
    if (box && box.text === "") this.engine.commit(removeItems(this.engine.doc, "texts", new Set([id])));
    if (this.state.focusText === id) this.set({ focusText: null });
  }
}
