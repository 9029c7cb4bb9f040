// The start-up work around the first render.

import type { AppState, AppStore } from "./appStore";
import type { Folder, LessonMeta } from "./commandTypes";
import { nextPaint } from "./frames";
import type { Services } from "./services";
import type { StartLists } from "./startLists";
import { deviceClass, osMajor } from "./telemetry";

/** Fills the library lists: every lesson outside the trash, the folders and the trash. */
export function refreshLibrary(services: Services): Promise<void> {
  const { client } = services;
  return storeLists(services, client.call("library_list", { folderId: null, all: true }), client.call("folder_list"), client.call("trash_list"));
}

async function storeLists(
  services: Services,
  ...lists: [Promise<LessonMeta[]>, Promise<Folder[]>, Promise<LessonMeta[]>]
): Promise<void> {
  const { app } = services;
  try {
    const [lessons, folders, trash] = await Promise.all(lists);
    app.getState().set({ lessons, folders, trash });
  } finally {
    app.getState().set({ libraryLoaded: true, lessonsHead: [] });
  }
}

/**
 * Stores the lists asked for at start-up as they come. The first page of lessons shows as soon
 * as it has arrived: the rest of a list of thousands takes as long again to arrive, decode and
 * parse, and is read after that page's paint. A failed purge is reported and does not keep the
 * library from loading.
 */
export function loadLibraryAtStart(services: Services, lists: StartLists): Promise<void> {
  const { app } = services;
  void lists.head.then((head) => {
    if (!head) return;
    if (!app.getState().libraryLoaded) app.getState().set({ lessonsHead: head.lessons });
    if (head.readRest) void nextPaint().then(head.readRest);
  });
  void services.background(() => lists.purged);
  return services.background(() => storeLists(services, lists.lessons, lists.folders, lists.trash));
}

/** Resolves once the first lessons or the whole library are in the store, or after `ms`. */
export function firstLessons(app: AppStore, ms: number): Promise<void> {
  return new Promise((resolve) => {
    const shown = (s: AppState) => s.libraryLoaded || s.lessonsHead.length > 0;
    const timer = setTimeout(done, ms);
    const stop = app.subscribe((s) => shown(s) && done());
    function done() {
      clearTimeout(timer);
      stop();
      resolve();
    }
  });
}

export function afterFirstRender(services: Services, win: Window): void {
  void services.telemetry.track("app_install", {
    os_major: osMajor(win.navigator.userAgent),
    device_class: deviceClass(win.innerWidth),
  });
  void services.updater.silentCheck().then((info) => {
    if (info) services.app.getState().set({ updateInfo: info });
  });
}
