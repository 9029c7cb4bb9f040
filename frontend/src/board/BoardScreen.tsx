// The editor screen: ribbon, board and status bar around one session.
import type { Locale } from "../paper/presets";
import { Ribbon } from "../workspace/Ribbon";
import { StatusBar } from "../workspace/StatusBar";
import { BoardView } from "./BoardView";
import type { BoardSession } from "./session";

export function BoardScreen({ session, locale = "vi" }: { session: BoardSession; locale?: Locale }) {
  return (
    <div className="board-screen">
      <Ribbon session={session} locale={locale} />
      <BoardView session={session} />
      <StatusBar session={session} locale={locale} />
    </div>
  );
}
