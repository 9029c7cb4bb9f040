// One table of command calls, run in order against the core (its binary serving on loopback,
// through the real HTTP client) and against the preview backend: both must succeed or fail with
// the same code at every step, answer with replies of the same shape, and agree on the values a
// step names. The table is typed by the client's command table, like both answerers.
import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { toAppError, type ErrorCode } from "./appError";
import { CommandClient } from "./commandClient";
import type { ArgCommand, ArgsOf, ResultOf, UploadCommand, UploadHeadersOf, UploadResultOf } from "./commandTypes";
import { PreviewBackend } from "./previewBackend";
import { HttpTransport } from "./transport";

const CORE_BIN = process.env.TAVELLA_BIN ?? fileURLToPath(new URL("../../../build/tavella", import.meta.url));

/** The last successful reply of each command so far. */
type Replies = { [K in ArgCommand]?: ResultOf<K> } & { [K in UploadCommand]?: UploadResultOf<K> };
type Outcome = { label: string; shape: unknown; same: unknown } | { label: string; error: ErrorCode };

interface Step {
  label: string;
  /** The code both must fail with; absent when both must succeed. */
  fails?: ErrorCode;
  run(client: CommandClient, last: Replies): Promise<Outcome>;
}

interface Check<R> {
  /** What must be equal in both replies, beyond their shape. */
  same?: (reply: R) => unknown;
  fails?: ErrorCode;
}

/** Keys and JSON types, recursively; an array's distinct element shapes in a fixed order. */
function shape(value: unknown): unknown {
  if (value === null) return null;
  if (value instanceof Uint8Array) return "bytes";
  if (Array.isArray(value)) return [...new Set(value.map((v) => JSON.stringify(shape(v))))].sort().map((s) => JSON.parse(s));
  if (typeof value === "object") {
    const fields = value as Record<string, unknown>;
    return Object.fromEntries(Object.keys(fields).sort().map((key) => [key, shape(fields[key])]));
  }
  return typeof value;
}

function step<R>(label: string, check: Check<R>, send: (client: CommandClient, last: Replies) => Promise<R>, keep: (last: Replies, reply: R) => void): Step {
  return {
    label,
    fails: check.fails,
    async run(client, last) {
      let reply: R;
      try {
        reply = await send(client, last);
      } catch (failure) {
        return { label, error: toAppError(failure).code };
      }
      keep(last, reply);
      return { label, shape: shape(reply), same: check.same?.(reply) };
    },
  };
}

/** `client.call` for a command named by a type parameter, whose argument list cannot be resolved. */
function send<K extends ArgCommand>(client: CommandClient, name: K, args: ArgsOf<K>): Promise<ResultOf<K>> {
  return (client.call as (name: K, args: ArgsOf<K>) => Promise<ResultOf<K>>).call(client, name, args);
}

function call<K extends ArgCommand>(name: K, args: ArgsOf<K> | ((last: Replies) => ArgsOf<K>), check: Check<ResultOf<K>> = {}): Step {
  return step(name, check, (c, last) => send(c, name, typeof args === "function" ? args(last) : args), (last, reply) => {
    (last as Record<string, unknown>)[name] = reply;
  });
}

function upload<K extends UploadCommand>(name: K, headers: UploadHeadersOf<K>, body: Uint8Array, check: Check<UploadResultOf<K>> = {}): Step {
  return step(name, check, (c) => c.upload(name, body, headers), (last, reply) => {
    (last as Record<string, unknown>)[name] = reply;
  });
}

const A = "les_contract_a";
const B = "les_contract_b";
const doc = (id: string, title: string, strokes = 0) =>
  JSON.stringify({
    schemaVersion: 2,
    id,
    title,
    mode: "paged",
    updatedAtMs: 1700000000000,
    pages: [{ id: "pg_1", paper: "grid_5mm", strokes: Array.from({ length: strokes }, (_, i) => ({ id: `st_${i}` })) }],
  });
const titleOf = (json: string) => (JSON.parse(json) as { title: string }).title;
const ids = (list: { id: string }[]) => list.map((m) => m.id);
const PICTURE = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 1, 2, 3]);

const CONTRACT: Step[] = [
  call("lesson_new_id", {}, { same: (id) => /^les_[0-9a-f]{20}$/.test(id) }),
  call("lesson_open", { id: A }, { fails: "E_NOT_FOUND" }),
  call("lesson_save", { id: A, json: doc(A, "Hàm số", 2), folderId: null }, { same: (r) => r.strokeCount }),
  call("lesson_save", { id: A, json: doc(A, "Hàm số bậc hai", 3), folderId: null }, { same: (r) => r.strokeCount }),
  call("lesson_save", { id: B, json: doc(B, "Hình học"), folderId: null }),
  call("lesson_open", { id: A }, { same: (r) => [titleOf(r.json), r.migratedFrom, r.recoveredFrom, r.droppedAssets] }),
  call("lesson_save_history", { id: A }, { same: (h) => [h.current?.strokeCount, h.previous?.strokeCount, h.hasV1Backup] }),
  // The two revisions swap places: restoring twice gives the lesson back as it was.
  call("lesson_restore_prev", { id: A }, { same: titleOf }),
  call("lesson_restore_prev", { id: A }, { same: titleOf }),
  call("lesson_restore_prev", { id: B }, { fails: "E_NOT_FOUND" }),

  call("folder_create", { parentId: null, name: " Toán " }, { same: (f) => [f.name, f.depth, f.parentId] }),
  call("folder_create", (last) => ({ parentId: last.folder_create!.id, name: "Đại số" }), { same: (f) => [f.name, f.depth] }),
  call("folder_create", { parentId: null, name: "   " }, { fails: "E_INPUT" }),
  call("folder_rename", (last) => ({ id: last.folder_create!.id, name: "Giải tích" })),
  call("folder_list", {}, { same: (list) => list.map((f) => [f.name, f.depth]).sort() }),
  call("lesson_move", (last) => ({ id: A, folderId: last.folder_create!.id })),
  call("lesson_pin", { id: B, pinned: true }),
  call("library_list", { folderId: null, all: true }, {
    same: (list) => list.map((m) => [m.id, m.title, m.folderId !== null, m.isPinned, m.pageCount, m.strokeCount, m.boardMode, m.paperPreset]),
  }),
  call("library_list", (last) => ({ folderId: last.folder_create!.id, all: false }), { same: ids }),
  call("library_search", { query: "ham so" }, { same: ids }),

  call("roster_add", { classLabel: "10A1", name: " An " }),
  call("roster_add", { classLabel: "10A1", name: "Bình" }),
  call("roster_list", { classLabel: "10A1" }, { same: (list) => list.map((r) => [r.displayName, r.pickCount]).sort() }),
  call("roster_mark_picked", (last) => ({ id: last.roster_list![0]!.id })),
  call("roster_remove", (last) => ({ id: last.roster_list![1]!.id })),
  call("roster_list", { classLabel: "10A1" }, { same: (list) => list.map((r) => [r.pickCount, r.lastPickedMs !== null]) }),

  upload("asset_put", { "x-lesson-id": A, "x-ext": "PNG" }, PICTURE, { same: (ref) => [ref.ext, ref.bytes] }),
  call("asset_read", (last) => ({ lessonId: A, hash: last.asset_put!.assetHash, ext: "png" }), { same: (bytes) => [...bytes] }),
  call("asset_read", { lessonId: A, hash: "0".repeat(64), ext: "png" }, { fails: "E_NOT_FOUND" }),

  call("lesson_delete_forever", { id: B }, { fails: "E_INPUT" }),
  call("lesson_trash", { id: B }),
  call("trash_list", {}, { same: ids }),
  call("erase_preview", {}, { same: (p) => p }),
  call("lesson_untrash", { id: B }),
  call("lesson_trash", { id: B }),
  call("trash_purge_expired", {}, { same: (purged) => purged }),
  call("lesson_delete_forever", { id: B }),
  call("lesson_open", { id: B }, { fails: "E_NOT_FOUND" }),

  call("erase_level1", {}, { same: (report) => report }),
  call("erase_level2", { confirm: "xoa" }, { fails: "E_INPUT" }),
  call("erase_level2", { confirm: " XOÁ " }, { same: (report) => report }),
  call("library_list", { folderId: null, all: true }, { same: ids }),
  call("folder_list", {}, { same: (list) => list }),

  // Same members; the values say what each side can recognise.
  call("hw_capabilities", {}),

  call("ai_consent_get", {}, { same: (granted) => granted }),
  call("ai_consent_set", { granted: true }),
  call("ai_consent_get", {}, { same: (granted) => granted }),
  call("ai_key_status", { provider: "openai" }, { same: (s) => s }),
  call("ai_key_set", { provider: "openai", key: " sk-contract-ấbcd1234 " }, { same: (s) => s }),
  call("ai_key_set", { provider: "openai", key: "sk contract 1234" }, { fails: "E_INPUT" }),
  call("ai_key_status", { provider: "openai" }, { same: (s) => s }),
  call("ai_key_status", { provider: "claude" }, { fails: "E_INPUT" }),
  call("ai_key_delete", { provider: "openai" }),
  call("ai_key_status", { provider: "openai" }, { same: (s) => s }),
  call("ai_quota_status", {}, { same: (q) => [q.usedToday, q.dailyLimit, q.rpmUsed, q.rpmLimit, q.aiEnabled, q.maintenanceBanner] }),
  call("ai_cli_status", {}, { same: (tools) => tools.map((t) => [t.provider, t.label]) }),
];

interface Core {
  client: CommandClient;
  stop(): Promise<void>;
}

/**
 * `tavella --serve` on folders of its own, with a keychain of its own: a Secret Service
 * (gnome-keyring) on a private session bus, unlocked from standard input.
 */
async function startCore(): Promise<Core> {
  const home = mkdtempSync(join(tmpdir(), "tavella-contract-"));
  const dirs = { HOME: home, XDG_DATA_HOME: join(home, "data"), XDG_CONFIG_HOME: join(home, "config"), XDG_CACHE_HOME: join(home, "cache"), XDG_RUNTIME_DIR: join(home, "run") };
  mkdirSync(dirs.XDG_RUNTIME_DIR, { mode: 0o700 });
  // The shell tells its pid, which the core takes over.
  const script = 'printf tavella | gnome-keyring-daemon --unlock --components=secrets >/dev/null && echo "pid $$" && exec "$0" --serve';
  const proc = spawn("dbus-run-session", ["--", "sh", "-c", script, CORE_BIN], {
    env: { ...process.env, ...dirs, DISPLAY: "", WAYLAND_DISPLAY: "" },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let errors = "";
  proc.stderr.on("data", (d: Buffer) => (errors += d.toString()));
  const exited = new Promise<void>((resolve) => proc.on("exit", () => resolve()));
  const started = await new Promise<RegExpExecArray>((resolve, reject) => {
    let out = "";
    proc.on("error", (e) => reject(new Error(`dbus-run-session could not start: ${e.message}`)));
    proc.on("exit", (code) => reject(new Error(`the core (${CORE_BIN}) exited with ${code} before serving; build it first (make build) or set TAVELLA_BIN\n${errors}`)));
    proc.stdout.on("data", (d: Buffer) => {
      out += d.toString();
      const found = /^pid (\d+)\nTavella: (http:\/\/127\.0\.0\.1:\d+)\/#k=([0-9a-f]{64})$/m.exec(out);
      if (found) resolve(found);
    });
  });
  return {
    client: new CommandClient(new HttpTransport({ base: started[2]!, token: started[3]! })),
    async stop() {
      process.kill(Number(started[1]), "SIGTERM");
      await exited;
      rmSync(home, { recursive: true, force: true });
    },
  };
}

async function runContract(client: CommandClient): Promise<Outcome[]> {
  const last: Replies = {};
  const outcomes: Outcome[] = [];
  for (const s of CONTRACT) outcomes.push(await s.run(client, last));
  return outcomes;
}

const verdicts = (outcomes: Outcome[]) => outcomes.map((o) => [o.label, "error" in o ? o.error : "ok"]);

describe("the command contract", () => {
  let core: Core;
  beforeAll(async () => {
    core = await startCore();
  }, 30_000);
  afterAll(() => core?.stop());

  it("holds for the core and the preview backend alike", async () => {
    const expected = CONTRACT.map((s) => [s.label, s.fails ?? "ok"]);
    const fromCore = await runContract(core.client);
    expect(verdicts(fromCore)).toEqual(expected);
    const fromPreview = await runContract(new CommandClient(new PreviewBackend()));
    expect(verdicts(fromPreview)).toEqual(expected);
    expect(fromPreview).toEqual(fromCore);
  }, 60_000);
});
