// The workspace slot: the board editor while a lesson is shown.
import { useStore } from "zustand";
import { BoardScreen } from "../board/BoardScreen";
import { boardSession } from "../board/boardService";
import { useLessonShown } from "../shell/hooks";
import { useServices } from "../shell/services";
import { settingsStore } from "../shell/settings";

export function BoardWorkspace() {
  const services = useServices();
  const session = boardSession(services);
  const shown = useLessonShown();
  const locale = useStore(settingsStore, (s) => s.locale);
  return shown ? <BoardScreen session={session} locale={locale} /> : null;
}
