// In-memory stand-in for the core, used only for front-end development without a core.
// It answers the same commands with results of the same shape over in-memory maps: its handlers
// are typed by the command table the real client uses, so a reply that drifts from it does not
// compile, and a contract test runs the same calls against it and against the core.

import { AppError } from "./appError";
import type {
  ArgCommand,
  ArgsOf,
  AssetRef,
  EraseReport,
  Folder,
  LessonMeta,
  LessonSaveHistory,
  ResultOf,
  RevisionInfo,
  RosterEntry,
  UploadCommand,
  UploadHeadersOf,
  UpdateCheckResult,
  UploadResultOf,
} from "./commandTypes";
import { foldText } from "./foldText";
import type { Transport, UploadHeaders } from "./transport";

type Handlers = { [K in ArgCommand]: (args: ArgsOf<K>) => ResultOf<K> | Promise<ResultOf<K>> };
type Uploads = {
  [K in UploadCommand]: (headers: UploadHeadersOf<K>, body: Uint8Array) => UploadResultOf<K> | Promise<UploadResultOf<K>>;
};

const EMPTY_SHA = "0".repeat(64);

function hex(count: number): string {
  const bytes = crypto.getRandomValues(new Uint8Array(Math.ceil(count / 2)));
  return Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("").slice(0, count);
}

function countStrokes(doc: Record<string, unknown>): number {
  const boards = [...(Array.isArray(doc.pages) ? doc.pages : []), doc.infiniteBoard];
  return boards.reduce<number>((sum, board) => {
    const strokes = (board as { strokes?: unknown } | undefined)?.strokes;
    return sum + (Array.isArray(strokes) ? strokes.length : 0);
  }, 0);
}

/** The index row the core would derive from a saved document. */
function metaFromDoc(id: string, json: string, folderId: string | null, old: LessonMeta | undefined, now: number): LessonMeta {
  let doc: Record<string, unknown> = {};
  try {
    doc = JSON.parse(json) as Record<string, unknown>;
  } catch {
    throw new AppError("E_CORRUPT", "Tài liệu không phải JSON hợp lệ.");
  }
  const pages = Array.isArray(doc.pages) ? (doc.pages as Array<Record<string, unknown>>) : [];
  const title = typeof doc.title === "string" ? doc.title.trim().slice(0, 200) : "";
  return {
    id,
    folderId: folderId ?? old?.folderId ?? null,
    title: title || "Sổ chưa đặt tên",
    boardMode: doc.mode === "infinite" ? "infinite" : "paged",
    paperPreset: typeof pages[0]?.paper === "string" ? (pages[0].paper as string) : "white",
    pageCount: Math.max(1, pages.length),
    strokeCount: countStrokes(doc),
    assetBytes: old?.assetBytes ?? 0,
    checksumSha256: EMPTY_SHA,
    isPinned: old?.isPinned ?? false,
    isTrashed: old?.isTrashed ?? false,
    trashedAtMs: old?.trashedAtMs ?? null,
    purgeAfterMs: old?.purgeAfterMs ?? null,
    createdAtMs: old?.createdAtMs ?? now,
    updatedAtMs: now,
  };
}

/** What the save history tells of one stored revision, read from its own text. */
function revisionInfo(json: string | undefined): RevisionInfo | null {
  if (json === undefined) return null;
  const doc = JSON.parse(json) as Record<string, unknown>;
  return {
    updatedAtMs: typeof doc.updatedAtMs === "number" ? doc.updatedAtMs : 0,
    pageCount: Math.max(1, Array.isArray(doc.pages) ? doc.pages.length : 0),
    strokeCount: countStrokes(doc),
    sizeBytes: new TextEncoder().encode(json).length,
    checksumSha256: EMPTY_SHA,
  };
}

/** Pinned lessons first, then the most recently changed. */
export function sortLessons(list: LessonMeta[]): LessonMeta[] {
  return [...list].sort(
    (a, b) => Number(b.isPinned) - Number(a.isPinned) || b.updatedAtMs - a.updatedAtMs,
  );
}

const TOKEN_EXPIRED = (): never => {
  throw new AppError("E_TOKEN", "");
};

/** The local command-line tools the core looks for: provider, command and label. */
const CLI_TOOLS = [
  ["claude_cli", "claude", "Gói Claude (Claude Code)"],
  ["codex_cli", "codex", "Gói ChatGPT (Codex)"],
  ["agy_cli", "agy", "Gói Google (Antigravity)"],
] as const;
/** Providers whose key the user may bring, as the core accepts them. */
function checkProvider(provider: string): void {
  if (provider !== "gemini" && provider !== "openai") throw new AppError("E_INPUT", "Nhà cung cấp AI không được hỗ trợ");
}
const TRASH_DAYS_MS = 30 * 24 * 3600 * 1000;

/** Runs a handler of `table` a turn later, as a reply over the wire would arrive. */
async function answer(table: object, name: string, ...args: unknown[]): Promise<unknown> {
  const handler = (table as Record<string, ((...args: unknown[]) => unknown) | undefined>)[name];
  if (!handler) throw new AppError("E_UNSUPPORTED", "");
  await Promise.resolve();
  return handler(...args);
}

/** The confirmation word of the full erase, typed with any spacing and either accent placement. */
function confirmsErase(typed: string): boolean {
  const word = typed.replace(/\s+/gu, "").normalize("NFC");
  return word === "XOÁ" || word === "XÓA";
}

export class PreviewBackend implements Transport {
  private readonly docs = new Map<string, string>();
  private readonly prev = new Map<string, string>();
  private readonly metas = new Map<string, LessonMeta>();
  private readonly folders = new Map<string, Folder>();
  private readonly assets = new Map<string, Uint8Array>();
  private readonly roster = new Map<string, RosterEntry>();
  private readonly keys = new Map<string, string>();
  private consent = false;
  private telemetryEnabled = true;
  private readonly handlers: Handlers;
  private readonly uploads: Uploads;

  constructor(private readonly now: () => number = Date.now) {
    this.handlers = {
      lesson_new_id: () => `les_${hex(20)}`,
      lesson_save: (a) => this.save(a.id, a.json, a.folderId),
      lesson_open: (a) => ({ json: this.doc(a.id), migratedFrom: null, recoveredFrom: null, droppedAssets: 0 }),
      lesson_restore_prev: (a) => this.restorePrev(a.id),
      lesson_save_history: (a) => this.saveHistory(a.id),
      library_list: (a) => this.list(a.folderId, a.all),
      library_search: (a) => this.search(a.query),
      trash_list: () => sortLessons([...this.metas.values()].filter((m) => m.isTrashed)),
      trash_purge_expired: () => this.purgeExpired(),
      folder_list: () => [...this.folders.values()],
      folder_create: (a) => this.createFolder(a.parentId, a.name),
      folder_rename: (a) => {
        this.folder(a.id).name = a.name.trim();
        return null;
      },
      folder_delete: (a) => this.deleteFolder(a.id),
      lesson_move: (a) => this.update(a.id, { folderId: a.folderId }),
      lesson_pin: (a) => this.update(a.id, { isPinned: a.pinned }),
      lesson_trash: (a) => {
        const at = this.now();
        return this.update(a.id, { isTrashed: true, trashedAtMs: at, purgeAfterMs: at + TRASH_DAYS_MS });
      },
      lesson_untrash: (a) => this.update(a.id, { isTrashed: false, trashedAtMs: null, purgeAfterMs: null }),
      lesson_delete_forever: (a) => {
        if (!this.meta(a.id).isTrashed) throw new AppError("E_INPUT", "Chỉ xoá vĩnh viễn sổ đã nằm trong Thùng rác");
        return this.forget(a.id);
      },
      asset_read: (a) => this.readAsset(a.lessonId, a.hash, a.ext),
      file_pick_open: () => null,
      file_pick_save: () => null,
      file_read_picked: TOKEN_EXPIRED,
      import_picked_asset: TOKEN_EXPIRED,
      nvidia_convert_picked: TOKEN_EXPIRED,
      backup_export: TOKEN_EXPIRED,
      backup_restore: TOKEN_EXPIRED,
      import_presentation: () => {
        throw new AppError("E_UNSUPPORTED", "");
      },
      nvidia_fetch: () => {
        throw new AppError("E_UNSUPPORTED", "Tải mô hình NVIDIA chỉ chạy trong ứng dụng desktop.");
      },
      nvidia_list_cached: () => [],
      hw_capabilities: () => ({
        platform: "browser",
        localEngine: "none",
        supportsVietnameseLocal: false,
        supportsTopCandidates: false,
        supportsSmartScriptNative: false,
      }),
      ai_consent_get: () => this.consent,
      ai_consent_set: (a) => (this.consent = a.granted),
      ai_key_status: (a) => this.keyStatus(a.provider),
      ai_key_set: (a) => {
        checkProvider(a.provider);
        const key = a.key.trim();
        const bytes = new TextEncoder().encode(key).length;
        // Like the core: 8 to 512 bytes, no white space or control character anywhere.
        if (bytes < 8 || bytes > 512 || /[\s\p{Cc}]/u.test(key)) throw new AppError("E_INPUT", "Khoá API không hợp lệ");
        this.keys.set(a.provider, key);
        return this.keyStatus(a.provider);
      },
      ai_key_delete: (a) => {
        checkProvider(a.provider);
        this.keys.delete(a.provider);
        return null;
      },
      // The browser preview runs no local command-line tool.
      ai_cli_status: () =>
        CLI_TOOLS.map(([provider, bin, label]) => ({
          provider,
          label,
          installed: false,
          path: null,
          loggedIn: null,
          plan: null,
          detail: `Chưa cài lệnh \`${bin}\``,
        })),
      ai_quota_status: () => ({
        usedToday: 0,
        dailyLimit: 200,
        rpmUsed: 0,
        rpmLimit: 12,
        aiEnabled: true,
        dayUtc: Math.floor(Date.now() / 86_400_000),
        minSupportedVersion: null,
        maintenanceBanner: null,
      }),
      ai_ask: ({ req }) => ({ text: req.prompt, provider: req.provider, model: req.model, latencyMs: 0 }),
      ai_cancel: () => false,
      erase_preview: () => ({
        lessons: [...this.metas.values()].filter((m) => !m.isTrashed).length,
        trashed: [...this.metas.values()].filter((m) => m.isTrashed).length,
        rosterNames: this.roster.size,
        aiCards: 0,
        byokKeys: this.keys.size,
      }),
      erase_level1: () => this.erase(1),
      erase_level2: (a) => {
        if (!confirmsErase(a.confirm)) throw new AppError("E_INPUT", "Cần nhập đúng chữ XOÁ để xác nhận", false, { expected: "XOÁ" });
        return this.erase(2);
      },
      roster_list: (a) => [...this.roster.values()].filter((r) => r.classLabel === a.classLabel),
      roster_add: (a) => {
        const id = `r${hex(20)}`;
        this.roster.set(id, { id, classLabel: a.classLabel, displayName: a.name.trim(), pickCount: 0, lastPickedMs: null });
        return null;
      },
      roster_remove: (a) => {
        this.roster.delete(a.id);
        return null;
      },
      roster_mark_picked: (a) => {
        const entry = this.roster.get(a.id);
        if (entry) Object.assign(entry, { pickCount: entry.pickCount + 1, lastPickedMs: this.now() });
        return null;
      },
      update_check: () => this.updateResult(),
      update_install: () => ({ launched: false, message: "Bản xem trước không cài cập nhật." }),
      update_open_url: () => null,
      feedback_submit: () => ({ status: "queued", feedbackId: null, clientId: `fb_${hex(32)}`, queued: true, idempotent: false, queueSize: 0, message: "Đã ghi nhận góp ý (bản xem trước)." }),
      feedback_queue_list: () => [],
      feedback_queue_retry: () => ({ sent: 0, remaining: 0, errors: [] }),
      feedback_queue_clear: () => null,
      telemetry_track: () => this.telemetryEnabled,
      telemetry_status: () => this.telemetryStatus(),
      telemetry_set_enabled: (a) => {
        this.telemetryEnabled = a.enabled;
        return this.telemetryStatus();
      },
      telemetry_record_error: () => null,
      telemetry_clear_crash: () => null,
    };
    this.uploads = {
      asset_put: (h, body) => this.putAsset(h["x-lesson-id"], h["x-ext"], body),
      file_write_picked: TOKEN_EXPIRED,
      hw_recognize: () => {
        throw new AppError("E_UNSUPPORTED", "Nhận dạng chữ cục bộ chỉ chạy trong ứng dụng desktop.");
      },
    };
  }

  call(name: string, args: object): Promise<unknown> {
    return answer(this.handlers, name, args);
  }

  async send(name: string, body: Blob): Promise<unknown> {
    return this.call(name, JSON.parse(await body.text()) as object);
  }

  upload(name: string, body: Uint8Array, headers: UploadHeaders): Promise<unknown> {
    return answer(this.uploads, name, headers, body);
  }

  private doc(id: string): string {
    const json = this.docs.get(id);
    if (json === undefined) throw new AppError("E_NOT_FOUND", "");
    return json;
  }

  private meta(id: string): LessonMeta {
    const meta = this.metas.get(id);
    if (!meta) throw new AppError("E_NOT_FOUND", "");
    return meta;
  }

  private folder(id: string): Folder {
    const folder = this.folders.get(id);
    if (!folder) throw new AppError("E_NOT_FOUND", "");
    return folder;
  }

  private save(id: string, json: string, folderId: string | null) {
    const now = this.now();
    const meta = metaFromDoc(id, json, folderId, this.metas.get(id), now);
    const old = this.docs.get(id);
    if (old !== undefined) this.prev.set(id, old);
    this.docs.set(id, json);
    this.metas.set(id, meta);
    return { checksumSha256: meta.checksumSha256, savedAtMs: now, strokeCount: meta.strokeCount };
  }

  /** Swaps the current and the previous revision, as the core does. */
  private restorePrev(id: string): string {
    const json = this.prev.get(id);
    if (json === undefined) throw new AppError("E_NOT_FOUND", "Chưa có bản lưu trước để khôi phục");
    this.save(id, json, null);
    return json;
  }

  private saveHistory(id: string): LessonSaveHistory {
    return { current: revisionInfo(this.docs.get(id)), previous: revisionInfo(this.prev.get(id)), hasV1Backup: false };
  }

  private list(folderId: string | null, all: boolean): LessonMeta[] {
    const live = [...this.metas.values()].filter((m) => !m.isTrashed);
    return sortLessons(all ? live : live.filter((m) => m.folderId === folderId));
  }

  private search(query: string): LessonMeta[] {
    const words = foldText(query).split(/\s+/).filter(Boolean);
    return sortLessons(
      [...this.metas.values()].filter((m) => {
        const haystack = foldText(`${m.title} ${this.docs.get(m.id) ?? ""}`);
        return !m.isTrashed && words.every((w) => haystack.includes(w));
      }),
    );
  }

  private purgeExpired(): string[] {
    const now = this.now();
    const expired = [...this.metas.values()].filter((m) => m.isTrashed && (m.purgeAfterMs ?? Infinity) <= now);
    expired.forEach((m) => this.forget(m.id));
    return expired.map((m) => m.id);
  }

  private createFolder(parentId: string | null, name: string): Folder {
    const trimmed = name.trim();
    if (!trimmed) throw new AppError("E_INPUT", "Tên thư mục không được để trống.");
    const depth = parentId === null ? 1 : this.folder(parentId).depth + 1;
    if (depth > 4) throw new AppError("E_INPUT", "Thư mục chỉ lồng tối đa 4 cấp.");
    const folder: Folder = { id: `fld_${hex(20)}`, parentId, name: trimmed, depth, colorToken: null, sortOrder: this.folders.size, updatedAtMs: this.now() };
    this.folders.set(folder.id, folder);
    return folder;
  }

  private deleteFolder(id: string): null {
    this.folder(id);
    const doomed = new Set([id]);
    for (let grew = true; grew; ) {
      grew = false;
      for (const f of this.folders.values()) {
        if (f.parentId !== null && doomed.has(f.parentId) && !doomed.has(f.id)) {
          doomed.add(f.id);
          grew = true;
        }
      }
    }
    doomed.forEach((f) => this.folders.delete(f));
    for (const m of this.metas.values()) if (m.folderId !== null && doomed.has(m.folderId)) m.folderId = null;
    return null;
  }

  private update(id: string, fields: Partial<LessonMeta>): null {
    Object.assign(this.meta(id), fields);
    return null;
  }

  private forget(id: string): null {
    this.meta(id);
    this.metas.delete(id);
    this.docs.delete(id);
    this.prev.delete(id);
    return null;
  }

  private async putAsset(lessonId: string, ext: string, body: Uint8Array): Promise<AssetRef> {
    const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", body as BufferSource));
    const assetHash = Array.from(digest, (b) => b.toString(16).padStart(2, "0")).join("");
    const lowerExt = ext.toLowerCase();
    this.assets.set(`${lessonId}/${assetHash}.${lowerExt}`, body.slice());
    return { assetHash, ext: lowerExt, mime: "application/octet-stream", bytes: body.length };
  }

  private readAsset(lessonId: string, hash: string, ext: string): Uint8Array {
    const bytes = this.assets.get(`${lessonId}/${hash}.${ext.toLowerCase()}`);
    if (!bytes) throw new AppError("E_NOT_FOUND", "");
    return bytes;
  }

  private keyStatus(provider: string) {
    checkProvider(provider);
    const key = this.keys.get(provider);
    if (key === undefined) return { provider, present: false, masked: null };
    const chars = [...key];
    return { provider, present: true, masked: chars.length < 5 ? "****" : `****${chars.slice(-4).join("")}` };
  }

  private erase(level: 1 | 2): EraseReport {
    const report: EraseReport = {
      level,
      removedRosterNames: this.roster.size,
      removedLessons: level === 2 ? this.metas.size : 0,
      secretsCleared: level === 2 ? this.keys.size : 0,
      verifiedClean: true,
      leftovers: [],
    };
    this.roster.clear();
    if (level === 2) {
      [this.docs, this.prev, this.metas, this.folders, this.assets, this.keys].forEach((m) => m.clear());
      this.consent = false;
    }
    return report;
  }

  private telemetryStatus() {
    return { enabled: this.telemetryEnabled, queuedCount: 0, sentCount: 0, lastCrash: null };
  }

  private updateResult(): UpdateCheckResult {
    return {
      currentVersion: "2.0.0-beta.2", latestVersion: "2.0.0-beta.2", hasUpdate: false, forceUpdate: false,
      minSupportedVersion: null, maintenanceBanner: null, installKind: "manual", publishedAt: null,
      title: null, notes: [], releasePageUrl: null, sizeBytes: null, checkedAtMs: this.now(),
    };
  }
}
