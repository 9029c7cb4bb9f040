// Autosave of the open lesson: 800 ms after the last change the document is sent to the core.
// One save is in flight at a time; a failed save keeps its document pending and retryable.
import { copyAsNew, createDocument, parseDocument } from "../doc/document";
import { escapedDocumentSteps } from "../doc/serialise";
import type { LessonDocument } from "../doc/types";
import { AppError, DEFAULT_MESSAGES, toAppError } from "../shell/appError";
import type { SaveStatus } from "../shell/appStore";
import type { CommandClient } from "../shell/commandClient";
import type { LoadedLesson, SaveReceipt } from "../shell/commandTypes";
import { EscapedText } from "../shell/encodedArgs";

const SAVE_DELAY_MS = 800;
/** Longest stretch an autosave builds its text before letting other tasks (the pen's frames) run. */
const SLICE_MS = 4;

/** The lesson commands the saver uses. */
export interface LessonCommands {
  /** Saves the document text, given escaped so that the request refers to the kept encoding. */
  save(id: string, json: EscapedText, folderId: string | null): Promise<SaveReceipt>;
  open(id: string): Promise<LoadedLesson>;
  newId(): Promise<string>;
  /** Swaps in the previous revision; resolves to its document text. */
  restorePrev(id: string): Promise<string>;
}

/** The lesson commands over the core's command client. */
export function lessonCommands(client: CommandClient): LessonCommands {
  return {
    save: (id, json, folderId) => client.callEscaped("lesson_save", { id, json, folderId }),
    open: (id) => client.call("lesson_open", { id }),
    newId: () => client.call("lesson_new_id"),
    restorePrev: (id) => client.call("lesson_restore_prev", { id }),
  };
}

export function openingNotice(result: LoadedLesson): string {
  const parts: string[] = [];
  if (result.migratedFrom !== null && result.migratedFrom !== undefined) {
    parts.push(`Đã nâng cấp sổ từ phiên bản ${result.migratedFrom}. Bản gốc được giữ ở lesson.v1.bak.json.`);
  }
  if (result.recoveredFrom) parts.push("Đã khôi phục bản lưu gần nhất sau lần đóng bất thường.");
  if (result.droppedAssets > 0) parts.push(`${result.droppedAssets} tài nguyên hỏng không đọc được và đã bỏ qua.`);
  return parts.join(" ");
}

export class LessonSaver {
  private pending: LessonDocument | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private running: Promise<void> | null = null;
  private readonly folders = new Map<string, string | null>();
  private current: SaveStatus = { kind: "idle" };
  /** A flush was asked for: the save in progress builds its text without pausing. */
  private urgent = false;
  /** The lesson whose previous revision is being restored: its saves wait for the core's answer. */
  private restoring: { id: string; settled: Promise<unknown> } | null = null;

  constructor(
    private readonly commands: LessonCommands,
    private readonly onStatus: (status: SaveStatus) => void = () => {},
    private readonly now: () => number = Date.now,
  ) {}

  get status(): SaveStatus {
    return this.current;
  }

  private setStatus(status: SaveStatus): void {
    this.current = status;
    this.onStatus(status);
  }

  hasPending(): boolean {
    return this.pending !== null;
  }

  /** Sets the status to idle, e.g. after loading a document that is already on disk. */
  markIdle(): void {
    this.setStatus({ kind: "idle" });
  }

  /** Records the folder of a lesson created or moved in this session. */
  setFolder(lessonId: string, folderId: string | null): void {
    this.folders.set(lessonId, folderId);
  }

  schedule(doc: LessonDocument): void {
    this.pending = doc;
    this.setStatus({ kind: "dirty" });
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = setTimeout(() => void this.start(), SAVE_DELAY_MS);
  }

  discardPending(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.pending = null;
  }

  /**
   * Drops the pending edit and waits for a save under way to end, dropping what a failed one puts
   * back: for when the lessons on disk are about to be erased and nothing may be written after.
   */
  async abandon(): Promise<void> {
    this.discardPending();
    await this.running;
    this.discardPending();
    this.setStatus({ kind: "idle" });
  }

  /**
   * Saves whatever is pending, after any save in flight and any restore under way. Never rejects;
   * failures go to the status.
   */
  async flush(): Promise<void> {
    if (this.restoring) await this.restoring.settled;
    this.urgent = true;
    return this.start();
  }

  private start(): Promise<void> {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    if (!this.running)
      this.running = this.drain().finally(() => {
        this.running = null;
        this.urgent = false;
      });
    return this.running;
  }

  /** Flushes and fails with the save error when something is still pending. */
  async flushOrThrow(): Promise<void> {
    await this.flush();
    if (this.pending === null) return;
    throw this.current.kind === "error" ? this.current.error : new AppError("E_IO", DEFAULT_MESSAGES.E_IO);
  }

  private async drain(): Promise<void> {
    while (this.pending !== null && this.pending.id !== this.restoring?.id) {
      const doc = this.pending;
      this.pending = null;
      this.setStatus({ kind: "saving" });
      let receipt: SaveReceipt;
      try {
        const built = this.encode(doc);
        const text = built instanceof EscapedText ? built : await built;
        receipt = await this.commands.save(doc.id, text, this.folders.get(doc.id) ?? null);
      } catch (e) {
        if (this.pending === null) this.pending = doc;
        this.setStatus({ kind: "error", error: toAppError(e) });
        return;
      }
      if (this.pending === null) this.setStatus({ kind: "saved", atMs: receipt.savedAtMs, checksum: receipt.checksumSha256 });
    }
  }

  /**
   * The document's text for a save. An autosave builds it a few milliseconds at a time between
   * tasks, so that a large lesson whose text is not kept yet costs the pen no frame; once a flush
   * is asked for (leaving, switching lessons) the rest is built at once. Text built within the
   * first slice is returned as it is, so that such a save starts without waiting a turn.
   */
  private encode(doc: LessonDocument): EscapedText | Promise<EscapedText> {
    const job = escapedDocumentSteps(doc, this.now());
    const slice = (): EscapedText | Promise<EscapedText> => {
      const start = performance.now();
      for (let step = job.next(); ; step = job.next()) {
        if (step.done) return step.value;
        if (!this.urgent && performance.now() - start >= SLICE_MS)
          return new Promise((resolve) => setTimeout(resolve, 0)).then(slice);
      }
    };
    return slice();
  }

  /** Opens a lesson after flushing the current one; returns the document and the notice to show. */
  async open(id: string): Promise<{ doc: LessonDocument; notice: string }> {
    await this.flushOrThrow();
    const result = await this.commands.open(id);
    const doc = parseDocument(result.json);
    this.setStatus({ kind: "idle" });
    return { doc, notice: openingNotice(result) };
  }

  /** Creates, saves at once and returns a new lesson. */
  async create(title: string, paper: string, folderId: string | null, coverId?: string): Promise<LessonDocument> {
    await this.flushOrThrow();
    const id = await this.commands.newId();
    return this.saveNew(createDocument(id, title, paper, this.now(), coverId), folderId);
  }

  /** Saves a copy of a sample lesson as a new lesson of the user's own. */
  async createFromDemo(demo: LessonDocument, folderId: string | null): Promise<LessonDocument> {
    await this.flushOrThrow();
    const id = await this.commands.newId();
    return this.saveNew(copyAsNew(demo, id, this.now()), folderId);
  }

  /**
   * Restores the previous revision. The lesson's pending edit is held back meanwhile and dropped
   * only once the core has restored: when it refuses, the edit is saved as usual. A save already
   * under way finishes first; if it fails, its document is dropped with the rest.
   */
  async restorePrev(id: string): Promise<LessonDocument> {
    const restore = (async () => {
      await this.running;
      return parseDocument(await this.commands.restorePrev(id));
    })();
    this.restoring = { id, settled: restore.catch(() => undefined) };
    try {
      const doc = await restore;
      if (this.pending?.id === id) this.discardPending();
      this.setStatus({ kind: "idle" });
      return doc;
    } finally {
      this.restoring = null;
      if (this.pending !== null) void this.start();
    }
  }

  private async saveNew(doc: LessonDocument, folderId: string | null): Promise<LessonDocument> {
    this.setFolder(doc.id, folderId);
    this.pending = doc;
    await this.flush();
    if (this.pending !== null && this.current.kind === "error") throw this.current.error;
    return doc;
  }
}
