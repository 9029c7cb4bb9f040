// The trash as the gallery and the drawer show it: a hint, the empty text or one row per lesson
// with its days left, restore and delete forever.

import { useApp } from "../shell/hooks";
import { daysLeft } from "./days";
import { useLibrary } from "./wiring";

interface Props {
  hint: string;
  empty: string;
  /** The days-left text of a row, for example "Còn 3 ngày". */
  daysText(days: number): string;
}

export function TrashList({ hint, empty, daysText }: Props) {
  const library = useLibrary();
  const trash = useApp((s) => s.trash);
  const now = Date.now();
  return (
    <div className="trash-view">
      <p className="hint">{hint}</p>
      {trash.length === 0 ? (
        <p className="empty">{empty}</p>
      ) : (
        trash.map((meta) => (
          <div key={meta.id} className="trash-row" data-lesson={meta.id}>
            <strong>{meta.title}</strong>
            <span className="days-left">{daysText(daysLeft(meta.purgeAfterMs, now))}</span>
            <button type="button" onClick={() => void library.restoreFromTrash(meta.id)}>
              Khôi phục
            </button>
            <button type="button" className="danger" onClick={() => void library.deleteForever(meta)}>
              Xoá vĩnh viễn
            </button>
          </div>
        ))
      )}
    </div>
  );
}
