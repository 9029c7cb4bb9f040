// The construction tool's layer and bar as board widgets: both show the one tool of the board
// session, whose messages are info toasts.
import type { WidgetLayerProps } from "../board/widgets";
import type { BoardSession } from "../board/session";
import { useServices } from "../shell/services";
import { GeometryBar } from "./GeometryBar";
import { GeometryLayer } from "./GeometryLayer";
import { constructionTool } from "./wiring";

function useTool(session: BoardSession) {
  const services = useServices();
  return constructionTool(session, (text) => services.app.getState().pushToast("info", text));
}

export function GeometryWidgets({ session }: WidgetLayerProps) {
  return <GeometryLayer session={session} tool={useTool(session)} />;
}

export function GeometryOverlay({ session }: WidgetLayerProps) {
  return <GeometryBar session={session} tool={useTool(session)} />;
}
