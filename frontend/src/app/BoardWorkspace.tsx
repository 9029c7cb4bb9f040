// The editor while a lesson is shown: ribbon, board and status bar around the one board session.
import { useStore } from "zustand";
import { boardSession } from "../board/boardService";
import { BoardView } from "../board/BoardView";
import { useLessonShown } from "../shell/hooks";
import { useServices } from "../shell/services";
import { settingsStore } from "../shell/settings";
import { Ribbon } from "../workspace/Ribbon";
import { StatusBar } from "../workspace/StatusBar";

export function BoardWorkspace() {
  const services = useServices();
  const session = boardSession(services);
  const shown = useLessonShown();
  const locale = useStore(settingsStore, (s) => s.locale);
  if (!shown) return null;
  return (
    <div className="board-screen">
      <Ribbon session={session} locale={locale} />
      <BoardView session={session} />
      <StatusBar session={session} locale={locale} />
    </div>
  );
}
