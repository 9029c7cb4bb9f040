import { useStore } from "zustand";
import { exportProgress } from "./progress";

/** "Đang xuất trang k/n…" while an export writes its pages. */
export function ExportProgress() {
  const text = useStore(exportProgress, (s) => s.text);
  if (text === null) return null;
  return (
    <div className="export-progress" role="status">
      {text}
    </div>
  );
}
