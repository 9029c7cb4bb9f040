import { createRoot } from "react-dom/client";
import { App } from "./shell/App";
import { connect } from "./shell/connection";
import { PreviewBackend } from "./shell/previewBackend";
import { createServices } from "./shell/services";
import { installCloseHandling, installErrorRecording } from "./shell/windowEvents";
import { firstLessons, loadLibraryAtStart } from "./shell/startup";
import { registerShellActions } from "./workspace/shellActions";
import "./shell/shell.css";

const root = document.getElementById("root");
if (!root) throw new Error("Thiếu #root trong index.html");

// Settings and review state are read when their stores are first imported, before any render.
const { transport, isDesktop } = connect(window, import.meta.env.DEV ? () => new PreviewBackend() : null);
const services = createServices(transport, isDesktop);
registerShellActions(services);
installErrorRecording(window, (module, code, detail) => void services.telemetry.recordError(module, code, detail));
installCloseHandling(window, { flushOrThrow: services.saves.flushOrThrow, confirm: services.dialogs.confirm });

// The library lists are asked for before the first render, which they would otherwise wait for.
// The render waits a little for the first lessons, so that its frame shows them: a frame of the
// gallery without them would come first and hold back reading them.
void loadLibraryAtStart(services);
void firstLessons(services.app, 150).then(() => createRoot(root).render(<App services={services} />));
