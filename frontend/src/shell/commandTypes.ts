// Every command the interface sends, with its arguments and the result it uses.

export interface LessonMeta {
  id: string;
  folderId: string | null;
  title: string;
  boardMode: string;
  paperPreset: string;
  pageCount: number;
  strokeCount: number;
  assetBytes: number;
  checksumSha256: string;
  isPinned: boolean;
  isTrashed: boolean;
  trashedAtMs: number | null;
  purgeAfterMs: number | null;
  createdAtMs: number;
  updatedAtMs: number;
}

export interface Folder {
  id: string;
  parentId: string | null;
  name: string;
  depth: number;
  colorToken: string | null;
  sortOrder: number;
  updatedAtMs: number;
}

export interface RosterEntry {
  id: string;
  classLabel: string;
  displayName: string;
  pickCount: number;
  lastPickedMs: number | null;
}

export interface AssetRef {
  assetHash: string;
  ext: string;
  mime: string;
  bytes: number;
}

export interface PickedFile {
  token: string;
  name: string;
  ext: string;
  size?: number;
}

export interface SaveReceipt {
  checksumSha256: string;
  savedAtMs: number;
  strokeCount: number;
}

export interface LoadedLesson {
  json: string;
  migratedFrom: number | null;
  recoveredFrom: "tmp" | "prev" | null;
  droppedAssets: number;
}

export interface RevisionInfo {
  updatedAtMs: number;
  pageCount: number;
  strokeCount: number;
  sizeBytes: number;
  checksumSha256: string;
}

export interface LessonSaveHistory {
  current: RevisionInfo | null;
  previous: RevisionInfo | null;
  hasV1Backup: boolean;
}

/** One slide of an imported deck: its number in the deck, its text and its stored pictures. */
export interface ImportedSlide {
  index: number;
  title: string;
  paragraphs: string[];
  images: AssetRef[];
}

/** A deck's slides, or the PDF preview a Keynote package carries instead. */
export type ImportedPresentation =
  | { kind: "slides"; slides: ImportedSlide[] }
  | { kind: "previewPdf"; asset: AssetRef };

export interface HandwritingCapabilities {
  platform: string;
  localEngine: string;
  supportsVietnameseLocal: boolean;
  supportsTopCandidates: boolean;
  supportsSmartScriptNative: boolean;
}

export interface LocalRecognitionResult {
  text: string;
  candidates: string[];
  confidence: number;
  engine: string;
  latencyMs: number;
}

export interface KeyStatus {
  provider: string;
  present: boolean;
  masked: string | null;
}

export interface CliStatus {
  provider: string;
  label: string;
  installed: boolean;
  path: string | null;
  loggedIn: boolean | null;
  plan: string | null;
  detail: string;
}

export interface AiQuotaStatus {
  usedToday: number;
  dailyLimit: number;
  rpmUsed: number;
  rpmLimit: number;
  aiEnabled: boolean;
  dayUtc: number;
  minSupportedVersion: string | null;
  maintenanceBanner: string | null;
}

export interface AiRequest {
  requestId: string;
  provider: string;
  model: string;
  actionKind: string;
  prompt: string;
  imagePngBase64: string | null;
}

export interface AiAnswer {
  text: string;
  provider: string;
  model: string;
  latencyMs: number;
}

export interface BackupSummary {
  skipped: string[];
  lessons: number;
  folders: number;
  assets: number;
  bytes: number;
}

export interface RestoreSummary {
  lessonsRestored: number;
  lessonsRenamed: number;
  foldersRestored: number;
  assetsRestored: number;
}

export interface EraseReport {
  level: 1 | 2;
  removedRosterNames: number;
  removedLessons: number;
  secretsCleared: number;
  verifiedClean: boolean;
  /** What should have been removed and is still there. */
  leftovers: string[];
}

export interface ErasePreview {
  lessons: number;
  trashed: number;
  rosterNames: number;
  aiCards: number;
  byokKeys: number;
}

export interface UpdateCheckResult {
  currentVersion: string;
  latestVersion: string;
  hasUpdate: boolean;
  forceUpdate: boolean;
  minSupportedVersion: string | null;
  maintenanceBanner: string | null;
  installKind: "auto" | "store" | "manual";
  publishedAt: string | null;
  title: string | null;
  notes: string[];
  releasePageUrl: string | null;
  sizeBytes: number | null;
  checkedAtMs: number | null;
}

export interface UpdateInstallResult {
  launched: boolean;
  message: string;
  version?: string;
  savedFileName?: string;
  openedUrl?: string;
}

export interface FeedbackSubmitInput {
  category: "bug" | "suggestion" | "ux" | "other";
  message: string;
  rating: number | null;
  includeDiagnostics: boolean;
  screen: "board" | "home";
  appMode: string;
}

export interface FeedbackSubmitResult {
  status: string;
  feedbackId: string | null;
  clientId: string;
  queued: boolean;
  idempotent: boolean;
  queueSize: number;
  message: string;
}

export interface QueuedFeedbackItem extends Partial<FeedbackSubmitInput> {
  clientId: string;
  attempts: number;
  lastError: string | null;
}

export interface FeedbackRetryResult {
  sent: number;
  remaining: number;
  errors: string[];
}

export interface CrashSummary {
  timestampMs: number;
  source: string;
  appVersion: string;
  platform: string;
  location: string | null;
  message: string;
}

export interface TelemetryStatus {
  enabled: boolean;
  queuedCount: number;
  sentCount: number;
  lastCrash: CrashSummary | null;
}

type None = Record<string, never>;
type Id = { id: string };
type Token = { token: string };
type LessonToken = { lessonId: string; token: string };

/** Commands that take a JSON argument object. */
export interface JsonCommands {
  lesson_new_id: [None, string];
  lesson_save: [{ id: string; json: string; folderId: string | null }, SaveReceipt];
  lesson_open: [Id, LoadedLesson];
  lesson_restore_prev: [Id, string];
  lesson_save_history: [Id, LessonSaveHistory];
  library_list: [{ folderId: string | null; all: boolean }, LessonMeta[]];
  library_search: [{ query: string }, LessonMeta[]];
  folder_list: [None, Folder[]];
  folder_create: [{ parentId: string | null; name: string }, Folder];
  folder_rename: [{ id: string; name: string }, null];
  folder_delete: [Id, null];
  lesson_move: [{ id: string; folderId: string | null }, null];
  lesson_pin: [{ id: string; pinned: boolean }, null];
  lesson_trash: [Id, null];
  lesson_untrash: [Id, null];
  lesson_delete_forever: [Id, null];
  trash_list: [None, LessonMeta[]];
  trash_purge_expired: [None, string[]];
  file_pick_open: [{ kind: string }, PickedFile | null];
  file_pick_save: [{ kind: string; defaultName: string }, PickedFile | null];
  import_picked_asset: [LessonToken, AssetRef];
  import_presentation: [LessonToken, ImportedPresentation];
  hw_capabilities: [None, HandwritingCapabilities];
  ai_consent_get: [None, boolean];
  ai_consent_set: [{ granted: boolean }, boolean];
  ai_key_status: [{ provider: string }, KeyStatus];
  ai_key_set: [{ provider: string; key: string }, KeyStatus];
  ai_key_delete: [{ provider: string }, null];
  ai_cli_status: [None, CliStatus[]];
  ai_quota_status: [None, AiQuotaStatus];
  ai_ask: [{ req: AiRequest }, AiAnswer];
  ai_cancel: [{ requestId: string }, boolean];
  nvidia_list_cached: [None, string[]];
  nvidia_fetch: [{ lessonId: string; assetId: string }, AssetRef];
  nvidia_convert_picked: [LessonToken, AssetRef];
  backup_export: [Token, BackupSummary];
  backup_restore: [Token, RestoreSummary];
  erase_preview: [None, ErasePreview];
  erase_level1: [None, EraseReport];
  erase_level2: [{ confirm: string }, EraseReport];
  roster_list: [{ classLabel: string }, RosterEntry[]];
  roster_add: [{ classLabel: string; name: string }, null];
  roster_remove: [Id, null];
  roster_mark_picked: [Id, null];
  update_check: [{ feedUrl: null }, UpdateCheckResult];
  update_install: [{ feedUrl: null }, UpdateInstallResult];
  update_open_url: [{ url: string }, null];
  feedback_submit: [{ input: FeedbackSubmitInput }, FeedbackSubmitResult];
  feedback_queue_list: [None, QueuedFeedbackItem[]];
  feedback_queue_retry: [None, FeedbackRetryResult];
  feedback_queue_clear: [None, null];
  telemetry_track: [{ eventName: string; payload: Record<string, unknown> }, boolean];
  telemetry_status: [None, TelemetryStatus];
  telemetry_set_enabled: [{ enabled: boolean }, TelemetryStatus];
  telemetry_record_error: [{ module: string; code: string; detail: string }, unknown];
  telemetry_clear_crash: [None, null];
}

/** Commands whose JSON reply is replaced by raw bytes. */
export interface ByteReplyCommands {
  asset_read: [{ lessonId: string; hash: string; ext: string }, Uint8Array];
  file_read_picked: [Token, Uint8Array];
}

/** Commands that upload raw bytes with named headers. */
export interface UploadCommands {
  asset_put: [{ "x-lesson-id": string; "x-ext": string }, AssetRef];
  file_write_picked: [{ "x-token": string }, null];
  hw_recognize: [{ "x-formula": "1" | "0" }, LocalRecognitionResult];
}

export type ArgCommands = JsonCommands & ByteReplyCommands;
export type ArgCommand = keyof ArgCommands;
export type UploadCommand = keyof UploadCommands;
export type ArgsOf<K extends ArgCommand> = ArgCommands[K][0];
export type ResultOf<K extends ArgCommand> = ArgCommands[K][1];
export type UploadHeadersOf<K extends UploadCommand> = UploadCommands[K][0];
export type UploadResultOf<K extends UploadCommand> = UploadCommands[K][1];

export const BYTE_REPLY_COMMANDS: ReadonlySet<string> = new Set<keyof ByteReplyCommands>([
  "asset_read", "file_read_picked",
]);
