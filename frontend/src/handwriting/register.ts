// Wires handwriting in: the recognised items in the board's widget layer, the formula dialog, and
// the commands "beautify", "latex" and "restore-ink" that every control
// (quick search, ribbon, lasso bar, ring) runs through the dispatcher.
import { boardSession } from "../board/boardService";
import { registerWidgetKind } from "../board/widgets";
import { currentBoard, updateCurrentBoard } from "../doc/document";
import { registerKindPainter } from "../export/painters";
import { commandKey, SLOTS } from "../shell/actionSlots";
import { lessonShown, type Services } from "../shell/services";
import { beautify, NOTHING_TO_RESTORE_TEXT, replaceByItem, restoreInk, stillShown, strokesToBeautify } from "./beautify";
import { strokesToPng } from "./picture";
import { RecognisedItems } from "./RecognisedItems";
import { FormulaDialog } from "./FormulaDialog";
import { formulaDialogStore } from "./formula";
import { recognisedPainter } from "./exportPainter";

export function registerHandwriting(services: Services): void {
  registerWidgetKind(RecognisedItems);
  registerWidgetKind(FormulaDialog, "overlay");
  registerKindPainter("beautifiedItems", recognisedPainter);
  const shown = () => lessonShown(services);
  const engine = () => boardSession(services).engine;

  const recognise = async (forceFormula: boolean) => {
    const start = engine().doc;
    const strokes = strokesToBeautify(currentBoard(start), engine().selectedStrokes());
    const item = await beautify(strokes, { forceFormula }, {
      render: strokesToPng,
      recognize: (png, formula) => services.client.upload("hw_recognize", png, { "x-formula": formula ? "1" : "0" }),
      stillThere: (ids) => stillShown(engine().doc, start.id, ids),
    });
    if (!item) return;
    engine().clearSelection();
    engine().commit(updateCurrentBoard(engine().doc, (board) => replaceByItem(board, item)));
    void services.telemetry.track("first_stroke_aha", { used_pencil: false, used_beautify: true, elapsed_sec: 0 });
  };

  services.actions.register(
    { key: commandKey("beautify"), predicate: shown, perform: () => recognise(false) },
    { key: commandKey("latex"), predicate: shown, perform: () => recognise(true) },
    { key: SLOTS.formula, predicate: shown, perform: () => formulaDialogStore.setState({ open: true }) },
    {
      key: commandKey("restore-ink"),
      predicate: shown,
      perform: () => {
        const board = restoreInk(currentBoard(engine().doc));
        if (!board) return services.app.getState().pushToast("info", NOTHING_TO_RESTORE_TEXT);
        engine().commit(updateCurrentBoard(engine().doc, () => board));
      },
    },
  );
}
