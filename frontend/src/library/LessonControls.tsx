// The controls every lesson card and row carries: folder selector, pin toggle and trash button.

import type { Folder, LessonMeta } from "../shell/commandTypes";
import { useT } from "../shell/hooks";
import { useLibrary } from "./wiring";
import { indentedName } from "./folders";

interface Props {
  meta: LessonMeta;
  folders: readonly Folder[];
  /** Text of the selector's empty entry: "Thư mục gốc" in the gallery, "(Không thư mục)" in the drawer. */
  rootLabel: string;
}

export function LessonControls({ meta, folders, rootLabel }: Props) {
  const library = useLibrary();
  const t = useT();
  return (
    <div className="lesson-controls">
      <select
        aria-label={t("nav.moveToFolderAria")}
        value={meta.folderId ?? ""}
        onChange={(event) => void library.moveLesson(meta.id, event.target.value || null)}
      >
        <option value="">{rootLabel}</option>
        {folders.map((f) => (
          <option key={f.id} value={f.id}>
            {indentedName(f)}
          </option>
        ))}
      </select>
      <button
        type="button"
        className={meta.isPinned ? "pin active" : "pin"}
        aria-pressed={meta.isPinned}
        onClick={() => void library.togglePin(meta)}
      >
        {meta.isPinned ? "Bỏ ghim" : "Ghim lên đầu"}
      </button>
      <button type="button" className="trash-button" onClick={() => void library.sendToTrash(meta.id)}>
        {t("home.moveToTrash")}
      </button>
    </div>
  );
}
