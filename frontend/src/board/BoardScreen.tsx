// The editor screen: ribbon, board and status bar around one session.
import type { Locale } from "../paper/presets";
import { Ribbon } from "../workspace/Ribbon";
import { StatusBar } from "../workspace/StatusBar";
import { BoardView, type BoardSlots } from "./BoardView";
import type { BoardSession } from "./session";

export function BoardScreen({ session, locale = "vi", slots }: { session: BoardSession; locale?: Locale; slots?: BoardSlots }) {
  return (
    <div className="board-screen">
      <Ribbon session={session} locale={locale} />
      <BoardView session={session} slots={slots} />
      <StatusBar session={session} locale={locale} />
    </div>
  );
}
