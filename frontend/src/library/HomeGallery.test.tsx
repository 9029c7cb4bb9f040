// @vitest-environment jsdom
import { act, useState } from "react";
import { describe, expect, it } from "vitest";
import { createDocument } from "../doc/document";
import { renderWithServices } from "../shell/renderWithServices";
import type { Services } from "../shell/services";
import { HomeGallery } from "./HomeGallery";
import { librarySession } from "./wiring";

const texts = (container: HTMLElement, selector: string) => [...container.querySelectorAll(selector)].map((e) => e.textContent);
const button = (container: HTMLElement, label: string) =>
  [...container.querySelectorAll("button")].find((b) => b.textContent === label) as HTMLButtonElement | undefined;

async function saveLesson(services: Services, title: string): Promise<string> {
  const id = await services.client.call("lesson_new_id");
  await services.client.call("lesson_save", { id, json: JSON.stringify(createDocument(id, title, "white", 0)), folderId: null });
  return id;
}

async function refreshed(services: Services) {
  await act(() => librarySession(services).refresh());
}

describe("home gallery", () => {
  it("shows the loading text until the first refresh, then the empty folder with a blank-lesson button", async () => {
    const { services, container } = renderWithServices(<HomeGallery />);
    expect(container.textContent).toContain("Đang tải thư viện sổ…");
    await refreshed(services);
    expect(container.textContent).not.toContain("Đang tải thư viện sổ…");
    expect(container.textContent).toContain("Chưa có sổ nào trong mục này. Chọn một mẫu giấy phía trên để bắt đầu viết ngay.");
    expect(button(container, "Tạo sổ trắng mới")).toBeDefined();
    container.remove();
  });

  it("shows the first lessons of all while the first refresh is still loading the rest", async () => {
    const { services, container } = renderWithServices(<HomeGallery />);
    await saveLesson(services, "Bài 1");
    const head = await services.client.call("library_list", { folderId: null, all: true });
    act(() => services.app.getState().set({ lessonsHead: head }));
    expect(texts(container, ".lesson-title")).toEqual(["Bài 1"]);
    // Nothing is counted before the whole library is in: a count of 0 beside a lesson would be wrong.
    expect(texts(container, ".folder-chips .chip:not(.action)")).toEqual(["Tất cả sổ", "Thùng rác"]);

    // Views the first lessons do not fill wait for the whole library.
    act(() => button(container, "Thùng rác")!.click());
    expect(container.textContent).toContain("Đang tải thư viện sổ…");
    act(() => button(container, "Tất cả sổ")!.click());
    expect(texts(container, ".lesson-title")).toEqual(["Bài 1"]);
    const folder = await services.client.call("folder_create", { parentId: null, name: "Toán" });
    act(() => services.app.getState().set({ folders: [folder], currentFolder: folder.id }));
    expect(container.textContent).toContain("Đang tải thư viện sổ…");

    act(() => services.app.getState().set({ currentFolder: null }));
    await refreshed(services);
    expect(texts(container, ".lesson-title")).toEqual(["Bài 1"]);
    expect(button(container, "Tất cả sổ (1)")).toBeDefined();
    container.remove();
  });

  it("indents folder chips by level and offers no subfolder at depth 4", async () => {
    const { services, container } = renderWithServices(<HomeGallery />);
    let parentId: string | null = null;
    for (const name of ["Toán", "Lớp 11", "Hình học", "Bài 3"]) {
      parentId = (await services.client.call("folder_create", { parentId, name })).id;
    }
    await refreshed(services);
    expect(texts(container, ".folder-chips .chip:not(.action)")).toEqual([
      "Tất cả sổ (0)",
      "Toán",
      "— Lớp 11",
      "— — Hình học",
      "— — — Bài 3",
      "Thùng rác (0)",
    ]);
    act(() => button(container, "— — Hình học")!.click());
    expect(texts(container, ".folder-chips .chip.action")).toEqual(['Thư mục con của "Hình học"', "Đổi tên thư mục", "Xoá thư mục"]);
    act(() => button(container, "— — — Bài 3")!.click());
    expect(texts(container, ".folder-chips .chip.action")).toEqual(["Đổi tên thư mục", "Xoá thư mục"]);
    container.remove();
  });

  it("lists trashed lessons with their days left and leaves the trash view on choosing a folder chip", async () => {
    const { services, container } = renderWithServices(<HomeGallery />);
    const id = await saveLesson(services, "Bài cũ");
    await saveLesson(services, "Bài mới");
    await services.client.call("lesson_trash", { id });
    await refreshed(services);
    act(() => button(container, "Thùng rác (1)")!.click());
    expect(container.querySelector("h2:not(.home-start h2)")?.textContent).toBe("Thùng rác (1)");
    expect(texts(container, ".trash-row strong")).toEqual(["Bài cũ"]);
    expect(texts(container, ".trash-row .days-left")).toEqual(["Còn 30 ngày trước khi xoá hẳn"]);
    expect(container.querySelector(".home-search")).toBeNull();
    act(() => button(container, "Tất cả sổ (1)")!.click());
    expect(texts(container, ".lesson-title")).toEqual(["Bài mới"]);
    container.remove();
  });

  it("stays mounted while hidden with its start band only, and shows the recent view afresh", async () => {
    let setHidden!: (hidden: boolean) => void;
    function Slot() {
      const [hidden, set] = useState(false);
      setHidden = set;
      return <HomeGallery hidden={hidden} />;
    }
    const { services, container } = renderWithServices(<Slot />);
    await saveLesson(services, "Bài mới");
    await refreshed(services);
    const strip = container.querySelector(".template-strip");
    act(() => button(container, "Thùng rác (0)")!.click());
    expect(container.textContent).toContain("Thùng rác đang trống.");

    await act(async () => setHidden(true));
    const gallery = container.querySelector<HTMLElement>(".home-gallery")!;
    expect(gallery.style.display).toBe("none");
    expect(container.querySelector(".home-recent")).toBeNull();

    await act(async () => setHidden(false));
    expect(gallery.style.display).toBe("");
    expect(container.querySelector(".template-strip")).toBe(strip);
    expect(texts(container, ".lesson-title")).toEqual(["Bài mới"]);
    container.remove();
  });
});
