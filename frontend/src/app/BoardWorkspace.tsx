// The editor while a lesson is shown: ribbon, board and status bar around the one board session,
// with the construction tool's layer and bar laid over the board.
import { useStore } from "zustand";
import { boardSession } from "../board/boardService";
import { BoardView } from "../board/BoardView";
import { GeometryBar } from "../geometry/GeometryBar";
import { GeometryLayer } from "../geometry/GeometryLayer";
import { constructionTool } from "../geometry/wiring";
import { useLessonShown, useT } from "../shell/hooks";
import { useServices } from "../shell/services";
import { settingsStore } from "../shell/settings";
import { Ribbon } from "../workspace/Ribbon";
import { StatusBar } from "../workspace/StatusBar";

export function BoardWorkspace() {
  const services = useServices();
  const session = boardSession(services);
  const shown = useLessonShown();
  const locale = useStore(settingsStore, (s) => s.locale);
  const title = useStore(services.board, (s) => s.doc.title);
  const t = useT();
  const geometry = constructionTool(session, (text) => services.app.getState().pushToast("info", text));
  if (!shown) return null;
  const slots = {
    widgets: <GeometryLayer session={session} tool={geometry} />,
    overlay: <GeometryBar session={session} tool={geometry} />,
  };
  return (
    <div className="board-screen">
      <h1 className="visually-hidden" tabIndex={-1}>{title || t("nav.untitled")}</h1>
      <Ribbon session={session} locale={locale} />
      <BoardView session={session} slots={slots} />
      <StatusBar session={session} locale={locale} />
    </div>
  );
}
