import { describe, expect, it, vi } from "vitest";
import { AppError } from "./appError";
import { PreviewBackend } from "./previewBackend";
import { createServices } from "./services";
import { afterFirstRender } from "./startup";
import type { Transport } from "./transport";

const page = { navigator: { userAgent: "Mozilla/5.0 (X11; Linux x86_64)" }, innerWidth: 1440 } as unknown as Window;

async function started(failing: string[]) {
  const backend = new PreviewBackend();
  await backend.call("lesson_save", { id: "les_a", json: '{"title":"Bài 1","pages":[{}]}', folderId: null });
  const seen: Array<[string, object]> = [];
  const transport: Transport = {
    call: (name, args) => {
      seen.push([name, args]);
      return failing.includes(name) ? Promise.reject(new AppError("E_BUSY", "Thư viện đang bận")) : backend.call(name, args);
    },
    send: (name, body) => backend.send(name, body),
    upload: (name, body, headers) => backend.upload(name, body, headers),
  };
  const services = createServices(transport, false);
  afterFirstRender(services, page);
  await vi.waitFor(() => expect(seen.map(([n]) => n)).toContain("trash_list"));
  return { services, seen };
}

describe("after the first render", () => {
  it("purges the trash, fills the library, records the install and keeps the update result", async () => {
    const { services, seen } = await started([]);
    await vi.waitFor(() => expect(services.app.getState().lessons.map((m) => m.id)).toEqual(["les_a"]));
    await vi.waitFor(() => expect(services.app.getState().updateInfo).toMatchObject({ hasUpdate: false }));
    expect(seen[0]![0]).toBe("trash_purge_expired");
    expect(seen).toContainEqual(["telemetry_track", { eventName: "app_install", payload: { os_major: "other", device_class: "desktop" } }]);
    expect(services.app.getState().toasts).toEqual([]);
  });

  it("still loads the library when the purge fails, and reports the failure", async () => {
    const { services } = await started(["trash_purge_expired", "update_check", "telemetry_track"]);
    await vi.waitFor(() => expect(services.app.getState().lessons).toHaveLength(1));
    // Only the purge is reported: the silent update check and telemetry fail quietly.
    expect(services.app.getState().toasts).toMatchObject([{ kind: "error", text: "Thư viện đang bận" }]);
  });
});
