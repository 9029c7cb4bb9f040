// The library operations of the application, over the shell's services and the board session,
// and the actions the header, shortcuts and quick search run (home, tabs, new lesson, drawer).

import { boardSession } from "../board/boardService";
import type { BoardEngine } from "../board/engine";
import type { LessonSaver } from "../board/saver";
import type { BoardSession } from "../board/session";
import { newId } from "../doc/ids";
import type { LessonDocument } from "../doc/types";
import { COVER_PRESETS, displayName, paperById } from "../paper/presets";
import { messageOf, toAppError } from "../shell/appError";
import { isLessonShown } from "../shell/boardMirror";
import { nextPaint } from "../shell/frames";
import { useServices, type Services } from "../shell/services";
import { settingsStore } from "../shell/settings";
import { refreshLibrary } from "../shell/startup";
import { LibraryOperations } from "./operations";
import type { EditorPort, LessonService, LibraryCall, LibraryState, StorePort } from "./ports";
import { SAMPLE_LESSONS, withNewItemIds } from "./samples";

function lessonService(saver: LessonSaver): LessonService<LessonDocument> {
  return {
    flushOrThrow: () => saver.flushOrThrow(),
    hasPending: () => saver.hasPending(),
    abandon: () => saver.abandon(),
    markIdle: () => saver.markIdle(),
    setFolder: (id, folderId) => saver.setFolder(id, folderId),
    open: (id) => saver.open(id),
    create: (title, paper, folderId, coverId) => saver.create(title, paper, folderId, coverId),
    createFromDemo: (demo, folderId) => saver.createFromDemo(withNewItemIds(demo, newId), folderId),
    restorePrev: (id) => saver.restorePrev(id),
  };
}

function editorPort(engine: BoardEngine): EditorPort<LessonDocument> {
  return {
    doc: () => engine.doc,
    isPlaceholder: () => engine.isPlaceholder,
    load: (doc) => engine.load(doc),
    loadPlaceholder: () => engine.loadPlaceholder(),
    view: () => ({ zoom: engine.view.zoom, panX: engine.view.panX, panY: engine.view.panY }),
    setView({ zoom, panX, panY }) {
      engine.setZoom(zoom);
      const { width, height, zoom: z } = engine.view;
      engine.panToPagePoint((width / 2 - panX) / z, (height / 2 - panY) / z);
    },
  };
}

function createLibrary(services: Services, session: BoardSession): Library {
  const { app, dialogs } = services;
  const toast = app.getState().pushToast;
  const send = services.client.call.bind(services.client) as (name: string, args: object) => Promise<never>;
  const library = new LibraryOperations<LessonDocument>({
    call: send as LibraryCall,
    loadLists: () => refreshLibrary(services),
    painted: nextPaint,
    lessons: lessonService(session.saver),
    editor: editorPort(session.engine),
    // The shell keeps snapshots untyped; the library only ever stores lesson documents in them.
    store: app as unknown as StorePort<LibraryState<LessonDocument>>,
    feedback: {
      confirm: dialogs.confirm,
      prompt: dialogs.prompt,
      toast,
      fail: (failure) => toast("error", messageOf(toAppError(failure))),
    },
    samples: SAMPLE_LESSONS,
    paperName: (paper) => displayName(paperById(paper), settingsStore.getState().locale),
    firstCoverId: COVER_PRESETS[0].id,
    closeNewLessonDialog: () => {
      if (app.getState().modal === "new-lesson") app.getState().openModal(null);
    },
    closeSaveHistory: () => app.getState().setSaveHistoryOpen(false),
  });

  const done = async (work: Promise<boolean>) => void (await work);
  const shownId = () => session.engine.doc.id;
  const shown = () => {
    const { activeTabId, openTabs } = app.getState();
    return isLessonShown(shownId(), activeTabId, openTabs);
  };
  services.actions.register(
    { key: "ui:home", perform: () => done(library.switchTab(null)) },
    { key: "ui:switch-tab", perform: (id) => done(library.switchTab(id ?? null)) },
    { key: "ui:close-tab", perform: (id) => (id ? done(library.closeTab(id)) : undefined) },
    { key: "ui:new-lesson", perform: () => app.getState().openModal("new-lesson") },
    { key: "view:toggle-library", perform: () => app.getState().set({ drawerOpen: !app.getState().drawerOpen }) },
    { key: "ui:save-history", predicate: shown, perform: () => app.getState().setSaveHistoryOpen(true) },
    {
      key: "ui:pin-lesson",
      predicate: shown,
      perform: () => {
        const meta = app.getState().lessons.find((m) => m.id === shownId());
        return meta ? done(library.togglePin(meta)) : undefined;
      },
    },
    { key: "ui:move-lesson", predicate: shown, perform: (folderId) => done(library.moveLesson(shownId(), folderId || null)) },
  );
  return library;
}

export type Library = LibraryOperations<LessonDocument>;

const libraries = new WeakMap<Services, Library>();

/** The one set of library operations of this service set, over its board session. */
export function librarySession(services: Services): Library {
  let library = libraries.get(services);
  if (!library) {
    library = createLibrary(services, boardSession(services));
    libraries.set(services, library);
  }
  return library;
}

export function useLibrary(): Library {
  return librarySession(useServices());
}
