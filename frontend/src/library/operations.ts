// The library operations shared by the home gallery, the drawer, the header and the dialogs.
// Each public operation reports its own failure as an error toast and resolves to whether it
// finished; an operation that asks first does nothing when the answer is no.

import { canAddSubfolder } from "./folders";
import {
  ASK_RECOVER,
  ASK_RESTORE_PREV,
  NEW_LESSON_TITLE,
  PROMPT_NEW_FOLDER,
  PROMPT_RENAME_FOLDER,
  RECOVERED,
  RESTORED_PREV,
  SAMPLE_COPIED,
  TRASHED,
  UNTITLED_LESSON_TITLE,
  askDeleteFolder,
  askDeleteForever,
  promptNewSubfolder,
} from "./libraryTexts";
import type {
  DocLike,
  EditorPort,
  Feedback,
  Folder,
  LessonMeta,
  LessonService,
  LibraryCall,
  LibraryState,
  StorePort,
  TabSnapshot,
  View,
} from "./ports";
import { closeTab, retitleTab, upsertTab } from "./tabs";

export interface LibraryDeps<Doc extends DocLike> {
  call: LibraryCall;
  /** Reads the lessons, folders and trash into the store (the refresh of the library lists). */
  loadLists(): Promise<void>;
  /** Resolves once the screen shows the store's latest state. */
  painted(): Promise<void>;
  lessons: LessonService<Doc>;
  editor: EditorPort<Doc>;
  store: StorePort<LibraryState<Doc>>;
  feedback: Feedback;
  samples: readonly Doc[];
  /** The paper's display name in the current locale. */
  paperName(paperId: string): string;
  firstCoverId: string;
  closeNewLessonDialog(): void;
  closeSaveHistory(): void;
}

/** True for a corrupt-file failure whose previous revision can be restored. */
export function canRecover(failure: unknown): boolean {
  if (typeof failure !== "object" || failure === null) return false;
  const { code, detail } = failure as { code?: unknown; detail?: unknown };
  return code === "E_CORRUPT" && typeof detail === "object" && detail !== null && (detail as { hasPrev?: unknown }).hasPrev === true;
}

export class LibraryOperations<Doc extends DocLike> {
  constructor(private readonly deps: LibraryDeps<Doc>) {}

  // ---- lists -----------------------------------------------------------------------------

  refresh(): Promise<boolean> {
    return this.guard(() => this.deps.loadLists());
  }

  // ---- opening and tabs ------------------------------------------------------------------

  openLesson(id: string): Promise<boolean> {
    return this.guard(async () => {
      if (this.state().openTabs.some((t) => t.id === id)) return this.switchTo(id);
      await this.deps.lessons.flushOrThrow();
      this.snapshotShown();
      await this.openFromDisk(id);
    });
  }

  /** Switches to a lesson tab, or to the Home tab with null. */
  switchTab(id: string | null): Promise<boolean> {
    return this.guard(() => this.switchTo(id));
  }

  closeTab(id: string): Promise<boolean> {
    return this.guard(async () => {
      const held = this.editorHolds(id);
      if (held) await this.deps.lessons.flushOrThrow();
      await this.dropTab(id);
      // With its last tab gone the gallery shows again: its lists are read again, as going Home
      // does, so that edits saved since the last refresh (a new title) show there.
      if (held && this.deps.editor.isPlaceholder()) {
        await this.deps.painted();
        await this.deps.loadLists();
      }
    });
  }

  /**
   * Closes every tab without saving and shows the placeholder, once no save is pending or under
   * way: before the lessons on disk are erased.
   */
  async closeAllUnsaved(): Promise<void> {
    this.deps.store.setState({ openTabs: [], tabSnapshots: {}, activeTabId: null });
    this.deps.editor.loadPlaceholder();
    await this.deps.lessons.abandon();
  }

  private async switchTo(id: string | null): Promise<void> {
    if (id !== null && id === this.shownId() && this.state().activeTabId === id) return;
    await this.deps.lessons.flushOrThrow();
    this.snapshotShown();
    if (id === null) {
      // The gallery shows the stored lists at once; the lists are read again once it has
      // painted, so that edits saved since the last refresh (titles, page counts) show too.
      this.deps.store.setState({ activeTabId: null });
      await this.deps.painted();
      await this.deps.loadLists();
    } else {
      await this.activate(id);
    }
  }

  /** Shows a tab from its snapshot, or opens its lesson when it has none. */
  private async activate(id: string): Promise<void> {
    const snapshot = this.state().tabSnapshots[id];
    if (!snapshot) return this.openFromDisk(id);
    const { editor, lessons, store } = this.deps;
    editor.load(snapshot.doc);
    editor.setView({ zoom: snapshot.zoom, panX: snapshot.panX, panY: snapshot.panY });
    lessons.markIdle();
    store.setState({ activeTabId: id });
  }

  private async openFromDisk(id: string): Promise<void> {
    const { lessons, feedback } = this.deps;
    let opened: { doc: Doc; notice: string };
    try {
      opened = await lessons.open(id);
    } catch (failure) {
      if (!canRecover(failure) || !(await feedback.confirm(ASK_RECOVER))) throw failure;
      this.show(await lessons.restorePrev(id));
      lessons.markIdle();
      await this.deps.loadLists();
      feedback.toast("ok", RECOVERED);
      return;
    }
    this.show(opened.doc);
    if (opened.notice) feedback.toast("info", opened.notice);
  }

  /** Loads a document into the editor as the active tab, with a fresh snapshot. */
  private show(doc: Doc): void {
    const { editor, store } = this.deps;
    editor.load(doc);
    const state = this.state();
    store.setState({
      openTabs: upsertTab(state.openTabs, { id: doc.id, title: doc.title }),
      activeTabId: doc.id,
      tabSnapshots: { ...state.tabSnapshots, [doc.id]: { doc, ...editor.view() } },
    });
  }

  /** Id of the lesson on screen, or null on the Home tab or with no lesson. */
  private shownId(): string | null {
    const { editor } = this.deps;
    const { activeTabId, openTabs } = this.state();
    if (editor.isPlaceholder()) return null;
    return activeTabId !== null || openTabs.length === 0 ? editor.doc().id : null;
  }

  private editorHolds(id: string): boolean {
    return !this.deps.editor.isPlaceholder() && this.deps.editor.doc().id === id;
  }

  /** Remembers the shown lesson's document, zoom and pan for when its tab is shown again. */
  private snapshotShown(): void {
    const id = this.shownId();
    const state = this.state();
    if (id === null || !state.openTabs.some((t) => t.id === id)) return;
    const snapshot: TabSnapshot<Doc> = { doc: this.deps.editor.doc(), ...this.deps.editor.view() };
    this.deps.store.setState({ tabSnapshots: { ...state.tabSnapshots, [id]: snapshot } });
  }

  /** Removes a tab and its snapshot; when it was shown, shows the tab that takes its place. */
  private async dropTab(id: string): Promise<void> {
    const { editor, store } = this.deps;
    const state = this.state();
    const wasActive = state.activeTabId === id;
    const { tabs, next } = closeTab(state.openTabs, id);
    const tabSnapshots = { ...state.tabSnapshots };
    delete tabSnapshots[id];
    store.setState({ openTabs: tabs, tabSnapshots, activeTabId: wasActive ? null : state.activeTabId });
    if (this.editorHolds(id) || tabs.length === 0) editor.loadPlaceholder();
    if (wasActive && next !== null) await this.activate(next);
  }

  // ---- creating --------------------------------------------------------------------------

  createLesson(title: string, paper: string, coverId?: string): Promise<boolean> {
    return this.guard(async () => {
      await this.create(title.trim() || NEW_LESSON_TITLE, paper, coverId);
      this.deps.closeNewLessonDialog();
      await this.deps.loadLists();
    });
  }

  quickCreate(paper: string): Promise<boolean> {
    return this.guard(async () => {
      const title = paper === "white" ? UNTITLED_LESSON_TITLE : "Sổ " + this.deps.paperName(paper);
      await this.create(title, paper, this.deps.firstCoverId);
      await this.deps.loadLists();
    });
  }

  private async create(title: string, paper: string, coverId?: string): Promise<void> {
    this.snapshotShown();
    const doc = await this.deps.lessons.create(title, paper, this.state().currentFolder, coverId);
    this.show(doc);
  }

  openSample(sampleId: string): Promise<boolean> {
    return this.guard(async () => {
      const sample = this.deps.samples.find((s) => s.id === sampleId);
      if (!sample) throw { code: "E_NOT_FOUND", message: "" };
      this.snapshotShown();
      this.show(await this.deps.lessons.createFromDemo(sample, this.state().currentFolder));
      await this.deps.loadLists();
      this.deps.feedback.toast("ok", SAMPLE_COPIED);
    });
  }

  // ---- folders ---------------------------------------------------------------------------

  newFolder(parent: Folder | null): Promise<boolean> {
    return this.guard(async () => {
      if (!canAddSubfolder(parent)) return;
      const name = await this.ask(parent ? promptNewSubfolder(parent.name) : PROMPT_NEW_FOLDER, "");
      if (name === null) return;
      await this.deps.call("folder_create", { parentId: parent?.id ?? null, name });
      await this.deps.loadLists();
    });
  }

  renameFolder(folder: Folder): Promise<boolean> {
    return this.guard(async () => {
      const name = await this.ask(PROMPT_RENAME_FOLDER, folder.name);
      if (name === null) return;
      await this.deps.call("folder_rename", { id: folder.id, name });
      await this.deps.loadLists();
    });
  }

  deleteFolder(folder: Folder): Promise<boolean> {
    return this.guard(async () => {
      if (!(await this.deps.feedback.confirm(askDeleteFolder(folder.name)))) return;
      await this.deps.call("folder_delete", { id: folder.id });
      this.deps.store.setState({ currentFolder: null });
      await this.deps.loadLists();
    });
  }

  /** Asks for a name; a blank answer counts as no answer. */
  private async ask(title: string, initial: string): Promise<string | null> {
    const answer = await this.deps.feedback.prompt(title, initial);
    const name = answer?.trim() ?? "";
    return name === "" ? null : name;
  }

  // ---- lesson records --------------------------------------------------------------------

  moveLesson(id: string, folderId: string | null): Promise<boolean> {
    return this.guard(async () => {
      await this.deps.call("lesson_move", { id, folderId });
      this.deps.lessons.setFolder(id, folderId);
      await this.deps.loadLists();
    });
  }

  togglePin(meta: Pick<LessonMeta, "id" | "isPinned">): Promise<boolean> {
    return this.guard(async () => {
      await this.deps.call("lesson_pin", { id: meta.id, pinned: !meta.isPinned });
      await this.deps.loadLists();
    });
  }

  sendToTrash(id: string): Promise<boolean> {
    return this.guard(async () => {
      const { lessons, call, feedback } = this.deps;
      if (this.editorHolds(id) && lessons.hasPending()) await lessons.flushOrThrow();
      await call("lesson_trash", { id });
      if (this.state().openTabs.some((t) => t.id === id) || this.editorHolds(id)) await this.dropTab(id);
      await this.deps.loadLists();
      feedback.toast("ok", TRASHED);
    });
  }

  restoreFromTrash(id: string): Promise<boolean> {
    return this.guard(async () => {
      await this.deps.call("lesson_untrash", { id });
      await this.deps.loadLists();
    });
  }

  deleteForever(meta: Pick<LessonMeta, "id" | "title">): Promise<boolean> {
    return this.guard(async () => {
      if (!(await this.deps.feedback.confirm(askDeleteForever(meta.title)))) return;
      await this.deps.call("lesson_delete_forever", { id: meta.id });
      await this.deps.loadLists();
    });
  }

  /** Swaps the lesson's current and previous revisions and shows the restored one. */
  restorePrevious(id: string): Promise<boolean> {
    return this.guard(async () => {
      const { lessons, editor, store, feedback } = this.deps;
      if (!(await feedback.confirm(ASK_RESTORE_PREV))) return;
      const held = this.editorHolds(id);
      const doc = await lessons.restorePrev(id);
      const state = this.state();
      let view: View | undefined = state.tabSnapshots[id];
      if (held) {
        view = editor.view();
        editor.load(doc);
        editor.setView(view);
        lessons.markIdle();
      }
      if (view) {
        const snapshot: TabSnapshot<Doc> = { doc, zoom: view.zoom, panX: view.panX, panY: view.panY };
        store.setState({ tabSnapshots: { ...state.tabSnapshots, [id]: snapshot } });
      }
      this.deps.store.setState({ openTabs: retitleTab(this.state().openTabs, id, doc.title) });
      this.deps.closeSaveHistory();
      await this.deps.loadLists();
      feedback.toast("ok", RESTORED_PREV);
    });
  }

  // ---- helpers ---------------------------------------------------------------------------

  private state(): LibraryState<Doc> {
    return this.deps.store.getState();
  }

  private async guard(work: () => Promise<void>): Promise<boolean> {
    try {
      await work();
      return true;
    } catch (failure) {
      this.deps.feedback.fail(failure);
      return false;
    }
  }
}
