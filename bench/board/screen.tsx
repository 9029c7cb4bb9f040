// The editor's board screen as the product builds it, for the benchmark pages: a service set
// over the real lesson commands and HTTP transport (through the runner's proxy, which adds the
// token), its board session with the registered actions, and ribbon, board and status bar.
import type { ReactNode } from "react";
import { createRoot } from "react-dom/client";
import { boardSession } from "../../frontend/src/board/boardService";
import { BoardView } from "../../frontend/src/board/BoardView";
import { lessonCommands } from "../../frontend/src/board/saver";
import { CommandClient } from "../../frontend/src/shell/commandClient";
import { createServices, ServicesContext } from "../../frontend/src/shell/services";
import { HttpTransport } from "../../frontend/src/shell/transport";
import { Ribbon } from "../../frontend/src/workspace/Ribbon";
import { StatusBar } from "../../frontend/src/workspace/StatusBar";

export const client = new CommandClient(new HttpTransport({ base: "", token: "" }));
export const commands = lessonCommands(client);
export const services = createServices(client, false);
export const session = boardSession(services);

/** Renders `screen` (by default ribbon, board and status bar) inside the service set. */
export function mountScreen(screen?: ReactNode): void {
  createRoot(document.getElementById("root")!).render(
    <ServicesContext.Provider value={services}>
      {screen ?? (
        <div className="board-screen">
          <Ribbon session={session} />
          <BoardView session={session} />
          <StatusBar session={session} />
        </div>
      )}
    </ServicesContext.Provider>,
  );
}
