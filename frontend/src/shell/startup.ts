// The work that follows the first render.

import type { Services } from "./services";
import { deviceClass, osMajor } from "./telemetry";

/** Purge expired trash and fill the library lists. */
export async function refreshLibrary(services: Services): Promise<void> {
  const { client, app } = services;
  await client.call("trash_purge_expired");
  const [lessons, folders, trash] = await Promise.all([
    client.call("library_list", { folderId: app.getState().currentFolder, all: false }),
    client.call("folder_list"),
    client.call("trash_list"),
  ]);
  app.getState().set({ lessons, folders, trash });
}

export function afterFirstRender(services: Services, win: Window): void {
  void services.background(() => refreshLibrary(services));
  void services.telemetry.track("app_install", {
    os_major: osMajor(win.navigator.userAgent),
    device_class: deviceClass(win.innerWidth),
  });
  void services.updater.silentCheck().then((info) => {
    if (info) services.app.getState().set({ updateInfo: info });
  });
}
