// The workspace's own actions: its views (outline, rulers, dock, presentation) and the command
// ring, whose state lives in a store of its own so that opening it re-renders only the ring.
import { createStore } from "zustand/vanilla";
import { boardSession } from "../board/boardService";
import type { BoardSession } from "../board/session";
import { currentBoard, isInfinite } from "../doc/document";
import { paperById } from "../paper/presets";
import { commandKey, type CommandName } from "../shell/actionSlots";
import { lessonShown, type Services } from "../shell/services";
import { settingsStore } from "../shell/settings";
import { dispatch, installDispatcher } from "./dispatcher";
import {
  CLOSED,
  journeyAndStep,
  ringKey,
  ringOrigin,
  visibleItems,
  type RingContext,
  type RingItem,
  type RingState,
  type Suggestion,
} from "./ring";

const ringStores = new WeakMap<Services, ReturnType<typeof newRingStore>>();

function newRingStore() {
  return createStore<{ ring: RingState; set(ring: RingState): void }>((set) => ({ ring: CLOSED, set: (ring) => set({ ring }) }));
}

/** The command ring's state of this service set. */
export function ringStore(services: Services) {
  let store = ringStores.get(services);
  if (!store) ringStores.set(services, (store = newRingStore()));
  return store;
}

/** What the ring reads of the board: the current board's content, the tool and the last command. */
export function ringContext(services: Services, session: BoardSession): RingContext {
  const doc = session.engine.doc;
  const board = currentBoard(doc);
  const snapshot = session.current.snapshot;
  const threeD = board.threeDItems;
  return {
    hasBackground: board.backgroundAsset !== null,
    has3d: threeD.length > 0,
    darkPaper: paperById(board.paper).id === "blackboard",
    hasSelection: snapshot.selectionCount > 0,
    tool: snapshot.tool,
    lastCommand: services.board.getState().lastCommand,
    onLastPage: !isInfinite(doc) && doc.pages.length > 1 && doc.activePageIndex === doc.pages.length - 1,
    drawThrough: threeD.some((item) => item.drawThrough === true),
  };
}

/** What the ring shows now: its items and suggestions, each only while its command is registered. */
export function ringContent(services: Services, session: BoardSession): { items: RingItem[]; suggestions: Suggestion[]; journey: string; label: string } {
  const shown = (command: CommandName) => services.actions.has(commandKey(command));
  const { journey, step } = journeyAndStep(ringContext(services, session));
  return {
    items: visibleItems(shown),
    suggestions: step.suggestions.filter((s) => shown(s.command)),
    journey,
    label: step.label,
  };
}

/** Enters full screen if the browser allows; a refusal leaves presentation in the window. */
function requestFullScreen(): void {
  const root = document.documentElement;
  if (typeof root.requestFullscreen === "function") root.requestFullscreen().catch(() => undefined);
}

function exitFullScreen(): void {
  if (document.fullscreenElement && typeof document.exitFullscreen === "function") document.exitFullscreen().catch(() => undefined);
}

export function registerWorkspaceActions(services: Services): void {
  installDispatcher(services);
  const app = () => services.app.getState();
  const session = () => boardSession(services);
  const shown = () => lessonShown(services);
  const flip = (field: "outlineOpen" | "showRuler" | "drawDetached") => () => app().set({ [field]: !app()[field] });
  const ring = ringStore(services);
  const ringOpen = () => ring.getState().ring.kind !== "closed";

  /** Runs a ring outcome: the new state, then the command (through the dispatcher). */
  const apply = async (state: RingState, command?: CommandName) => {
    ring.getState().set(state);
    if (command) await dispatch(services, command);
  };

  services.actions.register(
    { key: "view:toggle-outline", predicate: shown, perform: flip("outlineOpen") },
    { key: "view:toggle-ruler", predicate: shown, perform: flip("showRuler") },
    { key: "view:toggle-detach-draw", predicate: shown, perform: flip("drawDetached") },
    {
      key: "view:present",
      predicate: () => shown() && !app().presenting,
      perform: () => {
        ring.getState().set(CLOSED);
        app().set({ presenting: true });
        requestFullScreen();
      },
    },
    {
      key: "view:leave-presentation",
      predicate: () => app().presenting,
      perform: () => {
        app().set({ presenting: false });
        exitFullScreen();
      },
    },
    {
      key: "ui:command-ring",
      perform: () => {
        if (ringOpen()) return ring.getState().set(CLOSED);
        const { radialVariant, radialEdge } = settingsStore.getState();
        const { x, y } = ringOrigin(radialVariant, radialEdge, window.innerWidth, window.innerHeight);
        ring.getState().set({ kind: "ring1", x, y });
      },
    },
    {
      key: "ui:ring-key",
      predicate: ringOpen,
      perform: (key) => {
        const { items, suggestions } = ringContent(services, session());
        const outcome = ringKey(ring.getState().ring, key ?? "", items, suggestions);
        return apply(outcome.state, outcome.command);
      },
    },
    { key: "ui:close-ring", predicate: ringOpen, perform: () => ring.getState().set(CLOSED) },
  );

  // Leaving full screen by any means (the browser's own key, the window manager) ends presenting.
  document.addEventListener("fullscreenchange", () => {
    if (!document.fullscreenElement && app().presenting) app().set({ presenting: false });
  });
}

/** Opens the ring at a point of the window (the anchor, an edge tab or a double tap). */
export function openRingAt(services: Services, x: number, y: number): void {
  ringStore(services).getState().set({ kind: "ring1", x, y });
}

/** Runs a pick by pointer: the same as the item's key. */
export function pickRingItem(services: Services, key: string): void {
  void services.background(() => services.actions.run("ui:ring-key", key));
}
