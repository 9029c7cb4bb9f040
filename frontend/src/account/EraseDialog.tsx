// The data erase dialog (modal "delete-data"): the two levels with what each removes, the typed
// confirmation of level 2, and the core's report.

import { useEffect, useState } from "react";
import { messageOf, toAppError } from "../shell/appError";
import type { EraseReport, ErasePreview } from "../shell/commandTypes";
import { DialogFrame } from "../shell/DialogFrame";
import { useApp } from "../shell/hooks";
import { useServices } from "../shell/services";
import { confirmsErase, ERASE, eraseCountsLine, level1Line, level2Line } from "./accountTexts";
import { accountOf } from "./wiring";
import "./account.css";

export function EraseDialogSlot() {
  const open = useApp((s) => s.modal === "delete-data");
  return open ? <EraseDialog /> : null;
}

function EraseDialog() {
  const services = useServices();
  const openModal = useApp((s) => s.openModal);
  const [preview, setPreview] = useState<ErasePreview | null>(null);
  const [level, setLevel] = useState<1 | 2>(1);
  const [typed, setTyped] = useState("");
  const [running, setRunning] = useState(false);
  const [report, setReport] = useState<EraseReport | null>(null);

  useEffect(() => {
    let live = true;
    void services.background(async () => {
      const read = await services.client.call("erase_preview");
      if (live) setPreview(read);
    });
    return () => {
      live = false;
    };
  }, [services]);

  const close = () => {
    if (!running) openModal(null);
  };

  const erase = async () => {
    setRunning(true);
    try {
      setReport(await accountOf(services).erase(level, typed));
    } catch (failure) {
      services.app.getState().pushToast("error", messageOf(toAppError(failure)));
    } finally {
      setRunning(false);
    }
  };

  if (report) {
    return (
      <DialogFrame title={ERASE.title} onClose={close}>
        <div className="erase-result" role="status">
          {report.verifiedClean ? (
            <p>{ERASE.clean}</p>
          ) : (
            <>
              <p>{ERASE.leftovers}</p>
              <ul>
                {report.leftovers.map((item) => (
                  <li key={item}>{item}</li>
                ))}
              </ul>
            </>
          )}
          <p>{eraseCountsLine(report)}</p>
        </div>
        <div className="question-buttons">
          <button type="button" className="primary" onClick={close}>
            {ERASE.close}
          </button>
        </div>
      </DialogFrame>
    );
  }

  const canErase = !running && (level === 1 || confirmsErase(typed));
  return (
    <DialogFrame title={ERASE.title} onClose={close}>
      <fieldset className="erase-levels" disabled={running}>
        <legend className="visually-hidden">{ERASE.title}</legend>
        <label className="erase-level">
          <input type="radio" name="erase-level" checked={level === 1} onChange={() => setLevel(1)} />
          <span>
            <strong>{ERASE.level1}</strong>
            <span className="erase-line">{level1Line(preview)}</span>
          </span>
        </label>
        <label className="erase-level">
          <input type="radio" name="erase-level" checked={level === 2} onChange={() => setLevel(2)} />
          <span>
            <strong>{ERASE.level2}</strong>
            <span className="erase-line">{level2Line(preview)}</span>
          </span>
        </label>
      </fieldset>
      {level === 2 && (
        <label className="erase-confirm">
          <span aria-hidden="true">
            {ERASE.confirmBefore}
            <strong>{ERASE.confirmWord}</strong>
            {ERASE.confirmAfter}
          </span>
          <input aria-label={ERASE.confirmName} value={typed} disabled={running} onChange={(e) => setTyped(e.target.value)} />
        </label>
      )}
      <p className="hint">{ERASE.backupHint}</p>
      <div className="question-buttons">
        <button type="button" onClick={close} disabled={running}>
          {ERASE.cancel}
        </button>
        <button type="button" className="danger-button" disabled={!canErase} onClick={() => void erase()}>
          {running ? ERASE.erasing : level === 1 ? ERASE.eraseLevel1 : ERASE.eraseLevel2}
        </button>
      </div>
    </DialogFrame>
  );
}
