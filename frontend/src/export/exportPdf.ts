// Exports the lesson as a PDF, with or without the study sheet: pages painted as vector content
// between frames, then saved where the teacher chooses.
import { boardSession } from "../board/boardService";
import { prepareOutlines } from "../board/inkClient";
import { SLOTS } from "../shell/actionSlots";
import type { Services } from "../shell/services";
import { settingsStore } from "../shell/settings";
import { loadFaces } from "./fonts";
import { gatherPictures, usesDataset } from "./gather";
import { pdfFileName } from "./names";
import { exportPages } from "./pageBox";
import { HOOKED_KINDS, kindPainter } from "./painters";
import { pause } from "./pause";
import { writePdf } from "./pdfDocument";
import { exportProgress } from "./progress";
import { layoutSheet, sheetEntries, SHEET } from "./studySheet";
import { exportTexts as t } from "./texts";

export function pageBucket(pages: number): "1-5" | "6-20" | "21+" {
  return pages <= 5 ? "1-5" : pages <= 20 ? "6-20" : "21+";
}

/** Builds the PDF of the shown lesson; resolves false when the teacher cancels the save. */
export function exportPdf(services: Services, withSheet: boolean): Promise<boolean> {
  // The board's idle-time work waits until the file is written: it would share the export's frames.
  const session = boardSession(services);
  return session.whileBusy(async () => {
    // The lesson is saved while its pages are written (the PDF shows this same document); the
    // file is asked for only once the save has landed, and a failed save fails the export.
    const saved = services.saves.flushOrThrow();
    saved.catch(() => undefined);
    const doc = session.engine.doc;
    const pages = exportPages(doc);
    let bytes: Uint8Array;
    try {
      exportProgress.setState({ text: t.progress(1, pages.length) });
      const [pictures, faces] = await Promise.all([gatherPictures(services, pages), loadFaces()]);
      const regular = faces["NotoSans-Regular"];
      const dataset = usesDataset(doc);
      bytes = await writePdf({
        title: doc.title,
        subject: dataset ? t.datasetSubject : null,
        pages,
        sheet: withSheet ? layoutSheet(sheetEntries(doc), (s) => regular.width(s, SHEET.textSize)) : null,
        pictures,
        faces,
        options: { locale: settingsStore.getState().locale, datasetCredit: dataset },
        prepare: (page) => prepareOutlines(page.board.strokes),
        searchTexts: (page) => HOOKED_KINDS.flatMap((kind) => kindPainter(kind)?.searchTexts?.(page.board) ?? []),
        progress: (k, n) => exportProgress.setState({ text: t.progress(k, n) }),
        pause,
      });
    } finally {
      exportProgress.setState({ text: null });
    }
    await saved;
    const picked = await services.client.call("file_pick_save", { kind: "pdf", defaultName: pdfFileName(doc.title) });
    if (!picked) return false;
    await services.client.upload("file_write_picked", bytes, { "x-token": picked.token });
    services.app.getState().pushToast("ok", t.exported(pages.length, withSheet, picked.name));
    void services.telemetry.track("pdf_export_done", { page_bucket: pageBucket(pages.length), with_ai_sheet: withSheet });
    await services.actions.run(SLOTS.ratingCheck);
    return true;
  });
}
