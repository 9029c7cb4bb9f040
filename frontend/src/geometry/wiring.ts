// The construction tool of a board session: it commits through the session's engine, shows its
// messages as info toasts, and drops picks that no longer name an object whenever the board changes
// or the tool is left.
import type { BoardSession } from "../board/session";
import { ConstructionTool } from "./tool";

const tools = new WeakMap<BoardSession, ConstructionTool>();

/** The one construction tool of `session`; `info` shows a message as an info toast. */
export function constructionTool(session: BoardSession, info: (text: string) => void): ConstructionTool {
  let tool = tools.get(session);
  if (tool) return tool;
  const engine = session.engine;
  const created = new ConstructionTool({
    get doc() {
      return engine.doc;
    },
    get zoom() {
      return engine.view.zoom;
    },
    get penColor() {
      return engine.snapshot().color;
    },
    commit: (doc) => engine.commit(doc),
    info,
  });
  let last = { doc: session.current.doc, active: false };
  session.subscribe(() => {
    const now = { doc: session.current.doc, active: session.current.snapshot.tool === "geometry" };
    if (now.doc === last.doc && now.active === last.active) return;
    last = now;
    created.sync(now.active);
  });
  tools.set(session, created);
  return created;
}
