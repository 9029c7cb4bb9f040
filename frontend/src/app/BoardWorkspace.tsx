// The editor while a lesson is shown: ribbon (or the detached dock), outline, rulers, board and
// status bar around the one board session, with the construction tool's layer and bar and the
// lasso bar laid over the board; while presenting, the board alone with the presentation bar.
import { useStore } from "zustand";
import { boardSession } from "../board/boardService";
import { BoardView } from "../board/BoardView";
import { GeometryBar } from "../geometry/GeometryBar";
import { GeometryLayer } from "../geometry/GeometryLayer";
import { constructionTool } from "../geometry/wiring";
import { useApp, useLessonShown } from "../shell/hooks";
import { useServices } from "../shell/services";
import { settingsStore } from "../shell/settings";
import { Dock } from "../workspace/Dock";
import { LassoBar } from "../workspace/LassoBar";
import { Outline } from "../workspace/Outline";
import { PresentBar } from "../workspace/PresentBar";
import { Ribbon } from "../workspace/Ribbon";
import { Rulers } from "../workspace/Rulers";
import { StatusBar } from "../workspace/StatusBar";

export function BoardWorkspace() {
  const services = useServices();
  const session = boardSession(services);
  const shown = useLessonShown();
  const locale = useStore(settingsStore, (s) => s.locale);
  const presenting = useApp((s) => s.presenting);
  const detached = useApp((s) => s.drawDetached);
  const rulers = useApp((s) => s.showRuler) && !presenting;
  const geometry = constructionTool(session, (text) => services.app.getState().pushToast("info", text));
  if (!shown) return null;
  const slots = {
    widgets: <GeometryLayer session={session} tool={geometry} />,
    overlay: (
      <>
        <GeometryBar session={session} tool={geometry} />
        <LassoBar session={session} />
        {presenting && <PresentBar session={session} />}
      </>
    ),
  };
  return (
    <div className={presenting ? "board-screen presenting" : "board-screen"}>
      {!presenting && <Ribbon session={session} locale={locale} />}
      {!presenting && detached && <Dock session={session} />}
      <div className="board-row">
        {!presenting && <Outline session={session} locale={locale} />}
        <div className={rulers ? "board-area with-rulers" : "board-area"}>
          {rulers && <Rulers session={session} />}
          <BoardView session={session} slots={slots} />
        </div>
      </div>
      {!presenting && <StatusBar session={session} locale={locale} />}
    </div>
  );
}
