// The workspace slot: the board editor while a lesson is shown.
import { useStore } from "zustand";
import { BoardScreen } from "../board/BoardScreen";
import { boardSession } from "../board/boardService";
import { GeometryBar } from "../geometry/GeometryBar";
import { GeometryLayer } from "../geometry/GeometryLayer";
import { constructionTool } from "../geometry/wiring";
import { useLessonShown } from "../shell/hooks";
import { useServices } from "../shell/services";
import { settingsStore } from "../shell/settings";

export function BoardWorkspace() {
  const services = useServices();
  const session = boardSession(services);
  const shown = useLessonShown();
  const locale = useStore(settingsStore, (s) => s.locale);
  const geometry = constructionTool(session, (text) => services.app.getState().pushToast("info", text));
  const slots = {
    widgets: <GeometryLayer session={session} tool={geometry} />,
    overlay: <GeometryBar session={session} tool={geometry} />,
  };
  return shown ? <BoardScreen session={session} locale={locale} slots={slots} /> : null;
}
