// The service set shared by every screen, built once per page.

import { createContext, useContext } from "react";
import { ActionRegistry } from "./actions";
import { messageOf, toAppError } from "./appError";
import { createAppStore, type AppStore } from "./appStore";
import { createBoardMirror, isLessonShown, type BoardMirrorStore } from "./boardMirror";
import type { CommandClient } from "./commandClient";
import { createDialogSlot, type DialogSlot } from "./dialogSlot";
import { createPendingSaves, type PendingSaves } from "./pendingSaves";
import { createTelemetry, createUpdater, type TelemetryService, type UpdaterService } from "./telemetry";

export interface Services {
  client: CommandClient;
  telemetry: TelemetryService;
  updater: UpdaterService;
  /** Reads an asset of the open lesson. */
  readAsset(hash: string, ext: string): Promise<Uint8Array>;
  isDesktop: boolean;
  /** A real core answers (window or browser): its keychain, command-line tools and erase apply. */
  realCore: boolean;
  actions: ActionRegistry;
  saves: PendingSaves;
  dialogs: DialogSlot;
  app: AppStore;
  board: BoardMirrorStore;
  /** Runs an action in the background; any failure becomes an error toast. */
  background(action: () => Promise<unknown>): Promise<void>;
}

export function createServices(client: CommandClient, isDesktop: boolean, realCore = true): Services {
  const app = createAppStore();
  const board = createBoardMirror();
  return {
    client,
    telemetry: createTelemetry(client),
    updater: createUpdater(client),
    readAsset: (hash, ext) => client.call("asset_read", { lessonId: board.getState().doc.id, hash, ext }),
    isDesktop,
    realCore,
    actions: new ActionRegistry(),
    saves: createPendingSaves(),
    dialogs: createDialogSlot(),
    app,
    board,
    background: (action) =>
      action().then(
        () => undefined,
        (failure) => app.getState().pushToast("error", messageOf(toAppError(failure))),
      ),
  };
}

/** Whether the editor shows a lesson now: the commands that act on one run only then. */
export function lessonShown(services: Services): boolean {
  const { activeTabId, openTabs } = services.app.getState();
  return isLessonShown(services.board.getState().doc.id, activeTabId, openTabs);
}

export const ServicesContext = createContext<Services | null>(null);

export function useServices(): Services {
  const services = useContext(ServicesContext);
  if (!services) throw new Error("ServicesContext chưa được cung cấp");
  return services;
}
