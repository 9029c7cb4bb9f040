import { describe, expect, it, vi } from "vitest";
import { AppError } from "./appError";
import { PreviewBackend } from "./previewBackend";
import { createServices, type Services } from "./services";
import { CommandClient } from "./commandClient";
import { createAppStore, type AppState } from "./appStore";
import type { LessonMeta } from "./commandTypes";
import { askLibraryLists } from "./startLists";
import { afterFirstRender, firstLessons, loadLibraryAtStart } from "./startup";
import type { Transport } from "./transport";

const page = { navigator: { userAgent: "Mozilla/5.0 (X11; Linux x86_64)" }, innerWidth: 1440 } as unknown as Window;

/** A service set over a preview library of one lesson whose purge answers when `purge` settles. */
async function servicesWith(failing: string[], purge: Promise<void> = Promise.resolve()) {
  const backend = new PreviewBackend();
  await backend.call("lesson_save", { id: "les_a", json: '{"title":"Bài 1","pages":[{}]}', folderId: null });
  const seen: Array<[string, object]> = [];
  const answers: Promise<unknown>[] = [];
  const transport: Transport = {
    call: (name, args) => {
      seen.push([name, args]);
      const answer = (async () => {
        if (name === "trash_purge_expired") await purge;
        if (failing.includes(name)) throw new AppError("E_BUSY", "Thư viện đang bận");
        return backend.call(name, args);
      })();
      answers.push(answer);
      return answer;
    },
    send: (name, body) => backend.send(name, body),
    upload: (name, body, headers) => backend.upload(name, body, headers),
  };
  /** Resolves once every call made so far has been answered and the answers' handlers have run. */
  const answered = async () => {
    await Promise.allSettled(answers);
    await new Promise((resolve) => setTimeout(resolve, 0));
  };
  return { services: createServices(new CommandClient(transport), false), seen, answered };
}

/** Asks for the lists as the page's first module does, and stores them as the rest of it does. */
const load = (services: Services) => loadLibraryAtStart(services, askLibraryLists(services.client));

describe("loading the library at start-up", () => {
  it("lists lessons and folders during the purge, shows the lessons, and reads the trash only after it", async () => {
    let answerPurge!: () => void;
    const { services, seen } = await servicesWith([], new Promise((resolve) => (answerPurge = resolve)));
    const loaded = load(services);
    expect(seen.map(([n]) => n)).toEqual(["trash_purge_expired", "library_list", "folder_list"]);
    expect(seen[1]![1]).toEqual({ folderId: null, all: true });
    await new Promise((resolve) => setTimeout(resolve, 0));
    // The gallery need not wait for the purge: the lessons show while the trash is still unread.
    expect(services.app.getState()).toMatchObject({ libraryLoaded: false, lessons: [] });
    expect(services.app.getState().lessonsHead.map((m) => m.id)).toEqual(["les_a"]);

    answerPurge();
    await loaded;
    expect(seen.map(([n]) => n).at(-1)).toBe("trash_list");
    expect(services.app.getState()).toMatchObject({ libraryLoaded: true, folders: [], trash: [] });
    expect(services.app.getState().lessons.map((m) => m.id)).toEqual(["les_a"]);
    expect(services.app.getState().toasts).toEqual([]);
  });

  it("still loads the library when the purge fails, and reports the failure", async () => {
    const { services } = await servicesWith(["trash_purge_expired"]);
    await load(services);
    expect(services.app.getState().lessons).toHaveLength(1);
    expect(services.app.getState().toasts).toMatchObject([{ kind: "error", text: "Thư viện đang bận" }]);
  });

  it("ends the loading state with an error toast when a list fails before the rest of the page takes it", async () => {
    const { services } = await servicesWith(["folder_list"]);
    const lists = askLibraryLists(services.client);
    await Promise.allSettled([lists.purged, lists.lessons, lists.folders, lists.trash]);
    await loadLibraryAtStart(services, lists);
    expect(services.app.getState()).toMatchObject({ libraryLoaded: true, lessons: [] });
    expect(services.app.getState().toasts).toMatchObject([{ kind: "error", text: "Thư viện đang bận" }]);
  });

  it("shows the first lessons once they arrive and the rest after their paint", async () => {
    let now = 0;
    const backend = new PreviewBackend(() => ++now);
    for (const n of [1, 2, 3]) await backend.call("lesson_save", { id: `les_${n}`, json: `{"title":"Bài ${n}","pages":[{}]}`, folderId: null });
    let painted!: () => void;
    vi.stubGlobal("requestAnimationFrame", (frame: () => void) => (painted = frame));
    const transport: Transport = {
      call: async (name, args, head) => {
        const result = await backend.call(name, args);
        if (head) await head.take((result as unknown[]).slice(0, 1));
        return result;
      },
      send: (name, body) => backend.send(name, body),
      upload: (name, body, headers) => backend.upload(name, body, headers),
    };
    const services = createServices(new CommandClient(transport), false);
    const loaded = load(services);
    await vi.waitFor(() => expect(services.app.getState().lessonsHead.map((m) => m.title)).toEqual(["Bài 3"]));
    expect(services.app.getState()).toMatchObject({ libraryLoaded: false, lessons: [] });

    painted();
    await loaded;
    expect(services.app.getState()).toMatchObject({ libraryLoaded: true, lessonsHead: [] });
    expect(services.app.getState().lessons.map((m) => m.title)).toEqual(["Bài 3", "Bài 2", "Bài 1"]);
    vi.unstubAllGlobals();
  });
});

describe("waiting for the first lessons before the first render", () => {
  it.each([
    ["the first lessons arrive", { lessonsHead: [{ id: "les_a" } as LessonMeta] }],
    ["the whole library is in, too short to send its first lessons apart", { libraryLoaded: true }],
  ])("ends when %s", async (_when, fields: Partial<AppState>) => {
    const app = createAppStore();
    let ended = false;
    const waited = firstLessons(app, 60_000).then(() => (ended = true));
    app.getState().set({ drawerOpen: true });
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(ended).toBe(false);
    app.getState().set(fields);
    await waited;
  });

  it("ends after its time when nothing comes", async () => {
    vi.useFakeTimers();
    const waited = firstLessons(createAppStore(), 150);
    vi.advanceTimersByTime(150);
    await waited;
    vi.useRealTimers();
  });
});

describe("after the first render", () => {
  it.each([
    ["keeps the update result", [], expect.objectContaining({ hasUpdate: false })],
    ["fails quietly", ["update_check", "telemetry_track"], null],
  ])("records the install and %s", async (_, failing: string[], updateInfo) => {
    const { services, seen, answered } = await servicesWith(failing);
    afterFirstRender(services, page);
    await answered();
    expect(seen.map(([n]) => n)).toEqual(["telemetry_track", "update_check"]);
    expect(seen).toContainEqual(["telemetry_track", { eventName: "app_install", payload: { os_major: "other", device_class: "desktop" } }]);
    expect(services.app.getState().updateInfo).toEqual(updateInfo);
    expect(services.app.getState().toasts).toEqual([]);
  });
});
