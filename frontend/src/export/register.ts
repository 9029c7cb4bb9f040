// Wires the exports in: "export-pdf" and "export-study" for every control that sends them, the
// page's PNG, the progress over the board, and the faces that text boxes share with exports.
import { registerWidgetKind } from "../board/widgets";
import { commandKey, SLOTS } from "../shell/actionSlots";
import { lessonShown, type Services } from "../shell/services";
import { exportPdf } from "./exportPdf";
import { exportPng } from "./exportPng";
import { ExportProgress } from "./ExportProgress";
import { installFontFaces } from "./fonts";
import { exportProgress } from "./progress";
import "./export.css";

export function registerExport(services: Services): void {
  installFontFaces();
  registerWidgetKind(ExportProgress, "overlay");
  const shown = () => lessonShown(services);
  const idle = () => exportProgress.getState().text === null;
  services.actions.register(
    { key: commandKey("export-pdf"), predicate: idle, perform: () => exportPdf(services, false).then(() => undefined) },
    { key: commandKey("export-study"), predicate: idle, perform: () => exportPdf(services, true).then(() => undefined) },
    { key: SLOTS.exportPng, predicate: shown, perform: () => exportPng(services).then(() => undefined) },
  );
}
