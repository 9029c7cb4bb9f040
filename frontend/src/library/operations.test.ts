import { beforeEach, describe, expect, it } from "vitest";
import { LibraryOperations } from "./operations";
import type {
  DocLike,
  EditorPort,
  Folder,
  LessonMeta,
  LessonService,
  LibraryCall,
  LibraryState,
  View,
} from "./ports";

interface Doc extends DocLike {
  body: string;
}

const PLACEHOLDER: Doc = { id: "placeholder", title: "", body: "" };
const doc = (id: string, body = "v1", title = id.toUpperCase()): Doc => ({ id, title, body });
const coded = (code: string, message = "", detail: Record<string, unknown> = {}) => ({ code, message, detail });

const meta = (id: string, extra: Partial<LessonMeta> = {}): LessonMeta => ({
  id,
  folderId: null,
  title: id.toUpperCase(),
  boardMode: "paged",
  paperPreset: "white",
  pageCount: 1,
  strokeCount: 0,
  assetBytes: 0,
  checksumSha256: "",
  isPinned: false,
  isTrashed: false,
  trashedAtMs: null,
  purgeAfterMs: null,
  createdAtMs: 0,
  updatedAtMs: 0,
  ...extra,
});

const folder = (id: string, name: string, depth = 1): Folder => ({
  id,
  name,
  depth,
  parentId: null,
  sortOrder: 0,
  colorToken: null,
  updatedAtMs: 0,
});

/** Everything the operations touch, recorded so tests can check what happened. */
function world() {
  const log: string[] = [];
  const disk = new Map<string, Doc>();
  const prev = new Map<string, Doc>();
  const failures = new Map<string, unknown>();
  const answers: (string | null)[] = [];
  const toasts: [string, string][] = [];
  const errors: unknown[] = [];
  const questions: string[] = [];
  let pending: Doc | null = null;
  let status = "idle";
  const folders = new Map<string, string | null>();

  const maybeFail = (name: string) => {
    if (failures.has(name)) throw failures.get(name);
  };

  const call: LibraryCall = async (name, args) => {
    log.push(`${name} ${JSON.stringify(args)}`);
    maybeFail(name);
    switch (name) {
      case "library_list":
        return [...disk.keys()].map((id) => meta(id)) as never;
      case "folder_list":
        return [folder("f1", "Toán")] as never;
      case "trash_list":
        return [] as never;
      default:
        return null as never;
    }
  };

  const lessons: LessonService<Doc> = {
    async flushOrThrow() {
      log.push("flushOrThrow");
      maybeFail("flush");
      pending = null;
    },
    hasPending: () => pending !== null,
    async abandon() {
      log.push("abandon");
      pending = null;
    },
    markIdle() {
      status = "idle";
    },
    setFolder(id, folderId) {
      folders.set(id, folderId);
    },
    async open(id) {
      log.push(`open ${id}`);
      maybeFail("open");
      const found = disk.get(id);
      if (!found) throw coded("E_NOT_FOUND");
      return { doc: found, notice: id === "migrated" ? "Đã nâng cấp sổ từ phiên bản 1." : "" };
    },
    async create(title, paper, folderId, coverId) {
      log.push(`create ${JSON.stringify([title, paper, folderId, coverId])}`);
      maybeFail("create");
      const made = doc(`les_new${disk.size}`, paper, title);
      disk.set(made.id, made);
      return made;
    },
    async createFromDemo(demo, folderId) {
      log.push(`createFromDemo ${demo.id} ${folderId}`);
      const made = { ...demo, id: `les_copy${disk.size}` };
      disk.set(made.id, made);
      return made;
    },
    async restorePrev(id) {
      log.push(`restorePrev ${id}`);
      maybeFail("restorePrev");
      if (pending?.id === id) pending = null;
      const [current, previous] = [disk.get(id)!, prev.get(id)!];
      disk.set(id, previous);
      prev.set(id, current);
      return previous;
    },
  };

  let shown: Doc = PLACEHOLDER;
  let view: View = { zoom: 1, panX: 0, panY: 0 };
  const editor: EditorPort<Doc> = {
    doc: () => shown,
    isPlaceholder: () => shown.id === PLACEHOLDER.id,
    load(d) {
      shown = d;
      view = { zoom: 1, panX: 0, panY: 0 };
    },
    loadPlaceholder() {
      shown = PLACEHOLDER;
    },
    view: () => view,
    setView(v) {
      view = { ...v };
    },
  };

  let state: LibraryState<Doc> = {
    lessons: [],
    folders: [],
    trash: [],
    currentFolder: null,
    openTabs: [],
    activeTabId: null,
    tabSnapshots: {},
  };
  const closed: string[] = [];
  const ops = new LibraryOperations<Doc>({
    call,
    async loadLists() {
      const [lessons, folders, trash] = await Promise.all([
        call("library_list", { folderId: null, all: true }),
        call("folder_list", {}),
        call("trash_list", {}),
      ]);
      state = { ...state, lessons, folders, trash };
    },
    painted: async () => void log.push(`painted ${state.activeTabId}`),
    lessons,
    editor,
    store: { getState: () => state, setState: (fields) => (state = { ...state, ...fields }) },
    feedback: {
      async confirm(question) {
        questions.push(question);
        return answers.shift() !== null;
      },
      async prompt(title, initial) {
        questions.push(`${title} [${initial}]`);
        return answers.shift() ?? null;
      },
      toast: (kind, text) => toasts.push([kind, text]),
      fail: (e) => errors.push(e),
    },
    samples: [doc("les_demo_03_on_tap_vat_ly_ai", "sample", "Vật lý 12")],
    paperName: (paper) => ({ grid_5mm: "Ô vuông 5 mm", cornell: "Ghi chú Cornell" })[paper] ?? paper,
    firstCoverId: "cover_cobalt_classic",
    closeNewLessonDialog: () => closed.push("new-lesson"),
    closeSaveHistory: () => closed.push("save-history"),
  });

  return {
    ops,
    log,
    disk,
    prev,
    failures,
    answers,
    toasts,
    errors,
    questions,
    closed,
    folders,
    get state() {
      return state;
    },
    set: (fields: Partial<LibraryState<Doc>>) => (state = { ...state, ...fields }),
    get shown() {
      return shown;
    },
    get view() {
      return view;
    },
    get status() {
      return status;
    },
    /** An edit in the editor: a new document value waiting to be saved. */
    edit(body: string) {
      shown = { ...shown, body };
      pending = shown;
      status = "dirty";
    },
    pan(v: View) {
      view = v;
    },
    commands: () => log.filter((l) => /^[a-z_]+ \{/.test(l)).map((l) => l.split(" ")[0]),
  };
}

type World = ReturnType<typeof world>;

async function openThree(w: World) {
  for (const id of ["a", "b", "c"]) w.disk.set(id, doc(id));
  for (const id of ["a", "b", "c"]) await w.ops.openLesson(id);
}

describe("opening lessons and switching tabs", () => {
  let w: World;
  beforeEach(() => {
    w = world();
  });

  it("opens into a new active tab and shows the opening notice", async () => {
    w.disk.set("migrated", doc("migrated"));
    await w.ops.openLesson("migrated");
    expect(w.shown.id).toBe("migrated");
    expect(w.state.openTabs).toEqual([{ id: "migrated", title: "MIGRATED" }]);
    expect(w.state.activeTabId).toBe("migrated");
    expect(w.state.tabSnapshots.migrated.doc).toBe(w.shown);
    expect(w.toasts).toEqual([["info", "Đã nâng cấp sổ từ phiên bản 1."]]);
  });

  it("switches to an open tab instead of reading the lesson again", async () => {
    await openThree(w);
    w.log.length = 0;
    await w.ops.openLesson("a");
    expect(w.log).not.toContain("open a");
    expect(w.shown.id).toBe("a");
  });

  it("brings back the edited document, zoom and pan of a tab left earlier", async () => {
    w.disk.set("a", doc("a"));
    w.disk.set("b", doc("b"));
    await w.ops.openLesson("a");
    w.edit("edited");
    w.pan({ zoom: 2.5, panX: -40, panY: 12 });
    await w.ops.openLesson("b");
    await w.ops.switchTab("a");
    expect(w.shown).toEqual({ ...doc("a"), body: "edited" });
    expect(w.view).toEqual({ zoom: 2.5, panX: -40, panY: 12 });
    expect(w.status).toBe("idle");
    expect(w.log.filter((l) => l === "open a")).toHaveLength(1);
  });

  it("keeps the lesson loaded but shows no tab on Home, with the lists read again", async () => {
    await openThree(w);
    w.log.length = 0;
    await w.ops.switchTab(null);
    // Home shows before the lists are read again.
    expect(w.log.slice(-4)).toEqual(["painted null", 'library_list {"folderId":null,"all":true}', "folder_list {}", "trash_list {}"]);
    expect(w.state.activeTabId).toBeNull();
    expect(w.state.openTabs).toHaveLength(3);
  });

  it.each([
    ["switching tabs", (w: World) => w.ops.switchTab("a")],
    ["opening another lesson", (w: World) => w.ops.openLesson("d")],
    ["closing the shown tab", (w: World) => w.ops.closeTab("c")],
  ])("a failed flush stops %s and leaves the lesson as it was", async (_, action) => {
    await openThree(w);
    w.disk.set("d", doc("d"));
    w.edit("unsaved");
    w.failures.set("flush", coded("E_FULL", "Ổ đĩa đã đầy. Sổ chưa được lưu."));
    w.log.length = 0;
    expect(await action(w)).toBe(false);
    expect(w.errors).toEqual([coded("E_FULL", "Ổ đĩa đã đầy. Sổ chưa được lưu.")]);
    expect(w.shown).toEqual({ ...doc("c"), body: "unsaved" });
    expect(w.state.activeTabId).toBe("c");
    expect(w.state.openTabs.map((t) => t.id)).toEqual(["a", "b", "c"]);
    expect(w.log.filter((l) => l.startsWith("open"))).toEqual([]);
  });

  it("closing the active middle tab of three shows the one that moves into its place", async () => {
    await openThree(w);
    await w.ops.switchTab("b");
    await w.ops.closeTab("b");
    expect(w.state.openTabs.map((t) => t.id)).toEqual(["a", "c"]);
    expect(w.state.activeTabId).toBe("c");
    expect(w.shown.id).toBe("c");
    expect(w.state.tabSnapshots.b).toBeUndefined();
  });

  it("closing a tab in the background keeps the shown lesson", async () => {
    await openThree(w);
    await w.ops.closeTab("a");
    expect(w.state.activeTabId).toBe("c");
    expect(w.shown.id).toBe("c");
  });

  it("closing the last tab loads the placeholder and reads the gallery's lists again", async () => {
    w.disk.set("a", doc("a"));
    await w.ops.openLesson("a");
    w.log.length = 0;
    await w.ops.closeTab("a");
    expect(w.state.openTabs).toEqual([]);
    expect(w.state.activeTabId).toBeNull();
    expect(w.shown).toBe(PLACEHOLDER);
    expect(w.log.slice(-4)).toEqual(["painted null", 'library_list {"folderId":null,"all":true}', "folder_list {}", "trash_list {}"]);
  });
});

describe("open with recovery", () => {
  it("offers the previous revision of a corrupt lesson and opens it on yes", async () => {
    const w = world();
    w.disk.set("a", doc("a", "broken"));
    w.prev.set("a", doc("a", "good"));
    w.failures.set("open", coded("E_CORRUPT", "Tệp sổ bị hỏng", { hasPrev: true }));
    w.answers.push("ok");
    expect(await w.ops.openLesson("a")).toBe(true);
    expect(w.questions).toEqual(["Tệp sổ bị hỏng. Khôi phục bản lưu trước đó?"]);
    expect(w.shown.body).toBe("good");
    expect(w.state.activeTabId).toBe("a");
    expect(w.commands()).toContain("library_list");
    expect(w.toasts).toEqual([["ok", "Đã khôi phục bản lưu trước."]]);
  });

  it.each([
    ["declined", { hasPrev: true }, [null], 1],
    ["without a previous revision", { hasPrev: false }, [], 0],
  ])("shows the corrupt-file error when %s", async (_, detail, answers, asked) => {
    const w = world();
    w.disk.set("a", doc("a"));
    const failure = coded("E_CORRUPT", "Tệp sổ bị hỏng", detail);
    w.failures.set("open", failure);
    w.answers.push(...answers);
    expect(await w.ops.openLesson("a")).toBe(false);
    expect(w.questions).toHaveLength(asked);
    expect(w.errors).toEqual([failure]);
    expect(w.log).not.toContain("restorePrev a");
    expect(w.shown).toBe(PLACEHOLDER);
  });
});

describe("creating lessons", () => {
  it.each([
    ["a trimmed name", "  Hình học 11  ", "Hình học 11"],
    ["an empty name", "   ", "Sổ mới"],
  ])("creates with %s in the current folder, opens it and closes the dialog", async (_, typed, title) => {
    const w = world();
    w.set({ currentFolder: "f1" });
    expect(await w.ops.createLesson(typed, "grid_5mm", "cover_kraft_warm")).toBe(true);
    expect(w.log).toContain(`create ${JSON.stringify([title, "grid_5mm", "f1", "cover_kraft_warm"])}`);
    expect(w.state.openTabs).toEqual([{ id: w.shown.id, title }]);
    expect(w.closed).toEqual(["new-lesson"]);
    expect(w.commands()).toContain("library_list");
  });

  it("keeps the dialog open when creating fails", async () => {
    const w = world();
    w.failures.set("create", coded("E_IO"));
    expect(await w.ops.createLesson("A", "white")).toBe(false);
    expect(w.closed).toEqual([]);
    expect(w.errors).toHaveLength(1);
  });

  it.each([
    ["white", "Sổ chưa đặt tên"],
    ["grid_5mm", "Sổ Ô vuông 5 mm"],
    ["cornell", "Sổ Ghi chú Cornell"],
  ])("quick-creates on %s as %s with the first cover", async (paper, title) => {
    const w = world();
    await w.ops.quickCreate(paper);
    expect(w.log).toContain(`create ${JSON.stringify([title, paper, null, "cover_cobalt_classic"])}`);
  });

  it("opens a sample as a copy saved in the current folder", async () => {
    const w = world();
    w.set({ currentFolder: "f1" });
    await w.ops.openSample("les_demo_03_on_tap_vat_ly_ai");
    expect(w.log).toContain("createFromDemo les_demo_03_on_tap_vat_ly_ai f1");
    expect(w.shown.id).not.toBe("les_demo_03_on_tap_vat_ly_ai");
    expect(w.state.activeTabId).toBe(w.shown.id);
    expect(w.toasts).toEqual([["ok", "Đã tạo bản sao từ sổ mẫu."]]);
  });
});

describe("folders", () => {
  const toan = folder("f1", "Toán");
  const deep = folder("f4", "Chương 1", 4);

  it.each([
    ["a top-level folder", () => null, ["  Vật lý "], "Tên thư mục mới []", 'folder_create {"parentId":null,"name":"Vật lý"}'],
    ["a subfolder", () => toan, ["Hình học"], 'Tên thư mục con trong "Toán" []', 'folder_create {"parentId":"f1","name":"Hình học"}'],
    ["a blank answer", () => null, ["   "], "Tên thư mục mới []", null],
    ["a cancelled prompt", () => toan, [null], 'Tên thư mục con trong "Toán" []', null],
  ])("new folder with %s", async (_, parent, answers, question, sent) => {
    const w = world();
    w.answers.push(...answers);
    await w.ops.newFolder(parent());
    expect(w.questions).toEqual([question]);
    const creates = w.log.filter((l) => l.startsWith("folder_create"));
    expect(creates).toEqual(sent ? [sent] : []);
    expect(w.commands().includes("library_list")).toBe(sent !== null);
  });

  it("offers no subfolder under a folder at depth 4", async () => {
    const w = world();
    w.answers.push("Quá sâu");
    await w.ops.newFolder(deep);
    expect(w.questions).toEqual([]);
    expect(w.commands()).toEqual([]);
  });

  it("renames with the current name offered", async () => {
    const w = world();
    w.answers.push(" Đại số ");
    expect(await w.ops.renameFolder(toan)).toBe(true);
    expect(w.errors).toEqual([]);
    expect(w.questions).toEqual(["Tên mới của thư mục [Toán]"]);
    expect(w.log[0]).toBe('folder_rename {"id":"f1","name":"Đại số"}');
    expect(w.commands()).toEqual(["folder_rename", "library_list", "folder_list", "trash_list"]);
  });

  it.each([
    ["yes", "ok", true],
    ["no", null, false],
  ])("deleting a folder, answered %s", async (_, answer, deleted) => {
    const w = world();
    w.set({ currentFolder: "f1" });
    w.answers.push(answer);
    await w.ops.deleteFolder(toan);
    expect(w.questions).toEqual(['Xoá thư mục "Toán"? Sổ bên trong được giữ lại và chuyển ra ngoài.']);
    expect(w.commands()).toEqual(deleted ? ["folder_delete", "library_list", "folder_list", "trash_list"] : []);
    expect(w.state.currentFolder).toBe(deleted ? null : "f1");
  });

  it("reports a refused folder as an error", async () => {
    const w = world();
    w.failures.set("folder_create", coded("E_INPUT", "Thư mục lồng quá 4 cấp"));
    w.answers.push("X");
    expect(await w.ops.newFolder(toan)).toBe(false);
    expect(w.errors).toEqual([coded("E_INPUT", "Thư mục lồng quá 4 cấp")]);
  });
});

describe("lesson records", () => {
  const changes: [string, (w: World) => Promise<boolean>, string][] = [
    ["moves a lesson", (w) => w.ops.moveLesson("a", "f1"), 'lesson_move {"id":"a","folderId":"f1"}'],
    ["moves a lesson out of its folder", (w) => w.ops.moveLesson("a", null), 'lesson_move {"id":"a","folderId":null}'],
    ["pins", (w) => w.ops.togglePin(meta("a")), 'lesson_pin {"id":"a","pinned":true}'],
    ["unpins", (w) => w.ops.togglePin(meta("a", { isPinned: true })), 'lesson_pin {"id":"a","pinned":false}'],
  ];

  it.each(changes)("%s, then reads the lists again", async (_, change, sent) => {
    const w = world();
    expect(await change(w)).toBe(true);
    expect(w.errors).toEqual([]);
    expect(w.log[0]).toBe(sent);
    expect(w.commands()).toEqual([sent.split(" ")[0], "library_list", "folder_list", "trash_list"]);
  });

  it.each(changes)("refused: %s reports the error and changes nothing", async (_, change, sent) => {
    const w = world();
    const refusal = coded("E_NOT_FOUND", "Không tìm thấy sổ");
    w.failures.set(sent.split(" ")[0], refusal);
    expect(await change(w)).toBe(false);
    expect(w.errors).toEqual([refusal]);
    expect(w.commands()).toEqual([sent.split(" ")[0]]);
    expect(w.folders.size).toBe(0);
  });

  it("remembers the folder a lesson moved to for later saves", async () => {
    const w = world();
    expect(await w.ops.moveLesson("a", "f1")).toBe(true);
    expect(w.folders.get("a")).toBe("f1");
  });

  it("trashing the shown lesson saves its pending edit first, then shows the next tab", async () => {
    const w = world();
    await openThree(w);
    await w.ops.switchTab("b");
    w.edit("last words");
    w.log.length = 0;
    expect(await w.ops.sendToTrash("b")).toBe(true);
    expect(w.log.slice(0, 2)).toEqual(["flushOrThrow", 'lesson_trash {"id":"b"}']);
    expect(w.state.openTabs.map((t) => t.id)).toEqual(["a", "c"]);
    expect(w.shown.id).toBe("c");
    expect(w.toasts.at(-1)).toEqual(["ok", "Đã chuyển vào thùng rác (giữ 30 ngày)."]);
  });

  it("does not trash a lesson whose pending edit cannot be saved", async () => {
    const w = world();
    await openThree(w);
    w.edit("unsaved");
    w.failures.set("flush", coded("E_FULL"));
    expect(await w.ops.sendToTrash("c")).toBe(false);
    expect(w.commands()).not.toContain("lesson_trash");
    expect(w.state.openTabs).toHaveLength(3);
  });

  it("trashing the only open lesson loads the placeholder", async () => {
    const w = world();
    w.disk.set("a", doc("a"));
    await w.ops.openLesson("a");
    await w.ops.sendToTrash("a");
    expect(w.shown).toBe(PLACEHOLDER);
    expect(w.state.activeTabId).toBeNull();
  });

  it.each([
    ["yes", "ok", ["lesson_delete_forever", "library_list", "folder_list", "trash_list"]],
    ["no", null, []],
  ])("delete forever, answered %s", async (_, answer, commands) => {
    const w = world();
    w.answers.push(answer);
    await w.ops.deleteForever(meta("a", { title: "Bài cũ" }));
    expect(w.questions).toEqual(['Xoá vĩnh viễn "Bài cũ"? Không thể hoàn tác.']);
    expect(w.commands()).toEqual(commands);
  });
});

describe("restoring the previous revision", () => {
  async function withRevisions() {
    const w = world();
    w.disk.set("a", doc("a", "current", "Bài mới"));
    w.prev.set("a", doc("a", "previous", "Bài cũ"));
    await w.ops.openLesson("a");
    w.pan({ zoom: 1.5, panX: 10, panY: 20 });
    return w;
  }

  it("shows the restored revision at the same view and updates the tab", async () => {
    const w = await withRevisions();
    w.edit("typing");
    w.answers.push("ok");
    w.log.length = 0;
    expect(await w.ops.restorePrevious("a")).toBe(true);
    expect(w.questions).toEqual([
      "Khôi phục bản lưu trước đó của sổ này? Bản đang mở hiện tại sẽ được tráo sang bản dự phòng để có thể quay lại.",
    ]);
    expect(w.shown.body).toBe("previous");
    expect(w.view).toEqual({ zoom: 1.5, panX: 10, panY: 20 });
    expect(w.state.openTabs).toEqual([{ id: "a", title: "Bài cũ" }]);
    expect(w.state.tabSnapshots.a.doc.body).toBe("previous");
    expect(w.status).toBe("idle");
    expect(w.closed).toEqual(["save-history"]);
    expect(w.toasts.at(-1)).toEqual(["ok", "Đã khôi phục bản lưu trước đó."]);
  });

  it("twice returns to the original", async () => {
    const w = await withRevisions();
    w.answers.push("ok", "ok");
    await w.ops.restorePrevious("a");
    await w.ops.restorePrevious("a");
    expect(w.shown.body).toBe("current");
  });

  it("does nothing when declined", async () => {
    const w = await withRevisions();
    w.edit("typing");
    w.answers.push(null);
    w.log.length = 0;
    await w.ops.restorePrevious("a");
    expect(w.log).toEqual([]);
    expect(w.shown.body).toBe("typing");
  });
});
