// The board session of the application: built once per service set, wired to the command
// client, the settings, the shell's mirror and save registry, and the action registry.
import type { AssetRef } from "../doc/types";
import type { Services } from "../shell/services";
import { settingsStore, type Settings } from "../shell/settings";
import { registerBoardActions } from "./boardActions";
import { DESK_DARK, DESK_LIGHT } from "./engine";
import { lessonCommands } from "./saver";
import { BoardSession } from "./session";

const sessions = new WeakMap<Services, BoardSession>();

async function decodeBackground(services: Services, asset: AssetRef): Promise<CanvasImageSource | null> {
  try {
    const bytes = await services.readAsset(asset.assetHash, asset.ext);
    return await createImageBitmap(new Blob([bytes as BlobPart], { type: asset.mime }));
  } catch {
    return null;
  }
}

function applySettings(session: BoardSession, settings: Settings): void {
  session.engine.setInputMode(settings.inputMode);
  session.engine.setLocale(settings.locale);
  session.engine.setDeskColor(settings.theme === "dark" ? DESK_DARK : DESK_LIGHT);
}

function createBoardSession(services: Services): BoardSession {
  const session = new BoardSession({
    commands: lessonCommands(services.client),
    inputMode: settingsStore.getState().inputMode,
    host: { loadBackground: (asset) => decodeBackground(services, asset) },
  });
  applySettings(session, settingsStore.getState());
  settingsStore.subscribe((settings) => applySettings(session, settings));

  // Mirror what the shell's screens show: the document, the UI snapshot and the save status.
  let last = session.current;
  session.subscribe(() => {
    const now = session.current;
    if (now.doc !== last.doc || now.snapshot !== last.snapshot) services.board.getState().set({ doc: now.doc, ui: now.snapshot });
    if (now.saveStatus !== last.saveStatus) services.app.getState().set({ saveStatus: now.saveStatus });
    last = now;
  });
  services.saves.register(() => session.saver.flushOrThrow());
  registerBoardActions(services, session);
  return session;
}

/** The one board session of this service set. */
export function boardSession(services: Services): BoardSession {
  let session = sessions.get(services);
  if (!session) {
    session = createBoardSession(services);
    sessions.set(services, session);
  }
  return session;
}
