// The editor while a lesson is shown: ribbon (or the detached dock), outline, rulers, board and
// status bar around the one board session; while presenting, the board alone. What features lay
// over the board (geometry, the lasso and presentation bars) they register as board widgets.
import { useStore } from "zustand";
import { boardSession } from "../board/boardService";
import { BoardView } from "../board/BoardView";
import { useApp, useLessonShown, useT } from "../shell/hooks";
import { useServices } from "../shell/services";
import { settingsStore } from "../shell/settings";
import { Dock } from "../workspace/Dock";
import { Outline } from "../workspace/Outline";
import { Ribbon } from "../workspace/Ribbon";
import { Rulers } from "../workspace/Rulers";
import { StatusBar } from "../workspace/StatusBar";

export function BoardWorkspace() {
  const services = useServices();
  const session = boardSession(services);
  const shown = useLessonShown();
  const locale = useStore(settingsStore, (s) => s.locale);
  const title = useStore(services.board, (s) => s.doc.title);
  const t = useT();
  const presenting = useApp((s) => s.presenting);
  const detached = useApp((s) => s.drawDetached);
  const rulers = useApp((s) => s.showRuler) && !presenting;
  if (!shown) return null;
  return (
    <div className={presenting ? "board-screen presenting" : "board-screen"}>
      <h1 className="visually-hidden" tabIndex={-1}>{title || t("nav.untitled")}</h1>
      {!presenting && <Ribbon session={session} locale={locale} />}
      {!presenting && detached && <Dock session={session} />}
      <div className="board-row">
        {!presenting && <Outline session={session} locale={locale} />}
        <div className={rulers ? "board-area with-rulers" : "board-area"}>
          {rulers && <Rulers session={session} />}
          <BoardView session={session} />
        </div>
      </div>
      {!presenting && <StatusBar session={session} locale={locale} />}
    </div>
  );
}
