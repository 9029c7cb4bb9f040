// The save status of the open lesson, with "Thử lại" after a failed save.
import { saveStatusText } from "../board/saver";
import type { BoardSession } from "../board/session";
import { useBoard } from "../board/useBoard";
import { boardTexts as T } from "./boardTexts";

export function SaveStatus({ session }: { session: BoardSession }) {
  const { saveStatus } = useBoard(session);
  return (
    <span className={`save-status save-${saveStatus.kind}`} role="status" data-testid="save-status">
      {saveStatusText(saveStatus)}
      {saveStatus.kind === "error" && <button onClick={() => void session.saver.flush()}>{T.retry}</button>}
    </span>
  );
}
