// The work that follows the first render.

import type { Services } from "./services";
import { deviceClass, osMajor } from "./telemetry";

/** Fills the library lists: every lesson outside the trash, the folders and the trash. */
export async function refreshLibrary(services: Services): Promise<void> {
  const { client, app } = services;
  try {
    const [lessons, folders, trash] = await Promise.all([
      client.call("library_list", { folderId: null, all: true }),
      client.call("folder_list"),
      client.call("trash_list"),
    ]);
    app.getState().set({ lessons, folders, trash });
  } finally {
    app.getState().set({ libraryLoaded: true });
  }
}

export function afterFirstRender(services: Services, win: Window): void {
  // The purge runs first so that purged lessons are gone from the lists; its failure does not
  // keep the library from loading.
  void services
    .background(() => services.client.call("trash_purge_expired"))
    .then(() => services.background(() => refreshLibrary(services)));
  void services.telemetry.track("app_install", {
    os_major: osMajor(win.navigator.userAgent),
    device_class: deviceClass(win.innerWidth),
  });
  void services.updater.silentCheck().then((info) => {
    if (info) services.app.getState().set({ updateInfo: info });
  });
}
