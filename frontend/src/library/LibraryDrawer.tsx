// The library drawer beside the board: my lessons with the folder tree, samples, and the trash.

import { FolderPlus, Plus, Trash } from "lucide-react";
import { useId, useState } from "react";
import { useApp } from "../shell/hooks";
import { IconButton } from "../shell/IconButton";
import { onTabListKeyDown } from "../shell/tabKeys";
import { useLibrary } from "./wiring";
import { canAddSubfolder, folderTree } from "./folders";
import { LessonControls } from "./LessonControls";
import { PinMark } from "./PinMark";
import { lessonLine, lessonsIn } from "./listing";
import { SAMPLE_LESSONS } from "./samples";
import { TrashList } from "./TrashList";
import { drawerResultLine } from "./search";
import { usePaged } from "./usePaged";
import { useLessonSearch } from "./useSearch";

function FolderTree() {
  const library = useLibrary();
  const folders = useApp((s) => s.folders);
  const currentFolder = useApp((s) => s.currentFolder);
  const set = useApp((s) => s.set);
  const row = (active: boolean) => (active ? "tree-row active" : "tree-row");
  return (
    <div className="folder-tree" role="tree">
      <div className={row(currentFolder === null)} role="treeitem">
        <button type="button" className="tree-name" onClick={() => set({ currentFolder: null })}>
          Tất cả sổ
        </button>
        <button type="button" onClick={() => void library.newFolder(null)}>
          Tạo thư mục gốc
        </button>
      </div>
      {folderTree(folders).map(({ folder, level }) => (
        <div key={folder.id} className={row(folder.id === currentFolder)} role="treeitem" style={{ paddingLeft: 8 + level * 14 }}>
          <button type="button" className="tree-name" onClick={() => set({ currentFolder: folder.id })}>
            {folder.name}
          </button>
          {canAddSubfolder(folder) && (
            <IconButton icon={FolderPlus} label={`Tạo thư mục con trong "${folder.name}"`} onClick={() => void library.newFolder(folder)} />
          )}
          <button type="button" onClick={() => void library.renameFolder(folder)}>
            Sửa
          </button>
          <IconButton icon={Trash} label={`Xoá thư mục "${folder.name}"`} onClick={() => void library.deleteFolder(folder)} />
        </div>
      ))}
    </div>
  );
}

function MyLessons() {
  const library = useLibrary();
  const lessons = useApp((s) => s.lessons);
  const folders = useApp((s) => s.folders);
  const currentFolder = useApp((s) => s.currentFolder);
  const openModal = useApp((s) => s.openModal);
  const search = useLessonSearch();
  const result = search.searching ? search.result : null;
  const items = result ? result.items : lessonsIn(lessons, currentFolder);
  const { shown, sentinel } = usePaged<(typeof items)[number], HTMLLIElement>(items, result ?? currentFolder);
  return (
    <>
      <input
        type="search"
        className="drawer-search"
        aria-label="Tìm sổ"
        placeholder="Tìm sổ (gõ có hoặc không dấu)"
        value={search.text}
        onChange={(event) => search.input(event.target.value)}
      />
      {result && <p className="search-line">{drawerResultLine(result.items.length, result.ms)}</p>}
      <button type="button" className="primary with-icon" onClick={() => openModal("new-lesson")}>
        <Plus size={16} aria-hidden="true" />
        Tạo sổ mới
      </button>
      <FolderTree />
      <ul className="drawer-lessons">
        {items.length === 0 && (
          <li className="empty">{result ? "Không tìm thấy sổ nào." : 'Chưa có sổ nào. Bấm "Tạo sổ mới" hoặc mở một sổ mẫu bên dưới.'}</li>
        )}
        {shown.map((meta) => (
          <li key={meta.id} data-lesson={meta.id}>
            <button type="button" className="lesson-open" onClick={() => void library.openLesson(meta.id)}>
              <strong>
                {meta.title}
                {meta.isPinned && <PinMark label="Đã ghim" />}
              </strong>
              <span className="lesson-line">{lessonLine(meta, null)}</span>
            </button>
            <LessonControls meta={meta} folders={folders} rootLabel="(Không thư mục)" />
          </li>
        ))}
        <li ref={sentinel} className="page-sentinel" />
      </ul>
      <section className="drawer-samples">
        <h3>Sổ mẫu</h3>
        <p className="hint">Mở sẽ tạo một bản sao trong thư viện</p>
        {SAMPLE_LESSONS.map((sample) => (
          <button key={sample.id} type="button" className="sample-row" onClick={() => void library.openSample(sample.id)}>
            {sample.title}
          </button>
        ))}
      </section>
    </>
  );
}

const DRAWER_TABS = ["mine", "trash"] as const;

export function LibraryDrawer() {
  const loaded = useApp((s) => s.libraryLoaded);
  const trashCount = useApp((s) => s.trash.length);
  const [tab, setTab] = useState<(typeof DRAWER_TABS)[number]>("mine");
  const ids = useId();
  const labels = { mine: "Sổ của tôi", trash: "Thùng rác (" + trashCount + ")" };
  return (
    <aside className="library-drawer" aria-label="Thư viện">
      <h2>Thư viện</h2>
      <div className="drawer-tabs" role="tablist" onKeyDown={(event) => onTabListKeyDown(event, (index) => setTab(DRAWER_TABS[index]))}>
        {DRAWER_TABS.map((id) => (
          <button
            key={id}
            type="button"
            id={`${ids}-${id}`}
            role="tab"
            aria-selected={tab === id}
            aria-controls={tab === id ? `${ids}-panel` : undefined}
            tabIndex={tab === id ? 0 : -1}
            onClick={() => setTab(id)}
          >
            {labels[id]}
          </button>
        ))}
      </div>
      <div className="drawer-panel" id={`${ids}-panel`} role="tabpanel" aria-labelledby={`${ids}-${tab}`}>
        {!loaded ? <p className="loading">Đang tải thư viện…</p> : tab === "mine" ? <MyLessons /> : (
          <TrashList hint="Sổ trong thùng rác tự xoá vĩnh viễn sau 30 ngày." empty="Thùng rác trống." daysText={(days) => "Còn " + days + " ngày"} />
        )}
      </div>
    </aside>
  );
}
