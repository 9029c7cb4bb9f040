// @vitest-environment jsdom
import { act } from "react";
import { describe, expect, it } from "vitest";
import { renderWithServices } from "../shell/renderWithServices";
import { LibraryDrawer } from "./LibraryDrawer";
import { librarySession } from "./wiring";

// A button's words, or the name of an icon button.
const rows = (container: HTMLElement) =>
  [...container.querySelectorAll(".tree-row")].map((row) =>
    [...row.querySelectorAll("button")].map((b) => b.textContent || b.getAttribute("aria-label")).join(" | "),
  );
const folderRow = (name: string, subfolder = true) =>
  [name, ...(subfolder ? [`Tạo thư mục con trong "${name}"`] : []), "Sửa", `Xoá thư mục "${name}"`].join(" | ");

describe("library drawer", () => {
  it("lists the folder tree children under parents in creation order, with no subfolder button at depth 4", async () => {
    const { services, container } = renderWithServices(<LibraryDrawer />);
    expect(container.textContent).toContain("Đang tải thư viện…");
    const create = async (parentId: string | null, name: string) =>
      (await services.client.call("folder_create", { parentId, name })).id;
    const hinh = await create(null, "Hình học");
    await create(null, "Đại số");
    await create(null, "Dãy số");
    const l2 = await create(hinh, "Lớp 11");
    const l3 = await create(l2, "Chương 1");
    await create(l3, "Bài 1");
    await act(() => librarySession(services).refresh());
    expect(rows(container)).toEqual([
      "Tất cả sổ | Tạo thư mục gốc",
      folderRow("Hình học"),
      folderRow("Lớp 11"),
      folderRow("Chương 1"),
      folderRow("Bài 1", false),
      folderRow("Đại số"),
      folderRow("Dãy số"),
    ]);
    expect(container.textContent).toContain('Chưa có sổ nào. Bấm "Tạo sổ mới" hoặc mở một sổ mẫu bên dưới.');
    expect(container.querySelectorAll(".drawer-samples .sample-row")).toHaveLength(3);
    container.remove();
  });
});
