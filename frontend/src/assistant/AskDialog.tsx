// The "Hỏi AI" dialog: the circled strokes sent as a picture with a question, the answer with its
// meta line, and "Ghim lên bảng" to keep it on the page.
import { useStore } from "zustand";
import { messageOf } from "../shell/appError";
import { DialogFrame } from "../shell/DialogFrame";
import { useApp } from "../shell/hooks";
import { useServices } from "../shell/services";
import { assistantOf } from "./assistant";
import { opensSettings } from "./conversation";
import { SettingsLink } from "./SettingsLink";
import { ASK } from "./texts";
import "./assistant.css";

export function AskDialog() {
  const services = useServices();
  const modal = useApp((s) => s.modal);
  const { dialog } = assistantOf(services);
  const state = useStore(dialog.store);
  if (modal !== "ai" || !state.open) return null;
  const { answer, error, busy } = state;
  return (
    <DialogFrame title={ASK.title} onClose={dialog.close}>
      <p className="ask-hint">{state.strokeCount > 0 ? ASK.hintSelected(state.strokeCount) : ASK.hintNone}</p>
      <label className="ask-field">
        <span>{ASK.field}</span>
        <textarea rows={3} value={state.question} onChange={(e) => dialog.setQuestion(e.target.value)} />
      </label>
      {busy && (
        <p className="ask-wait" role="status">
          {ASK.waiting}
        </p>
      )}
      {answer && (
        <section className="ask-answer" aria-label={ASK.title}>
          <p className="ask-answer-text">{answer.text}</p>
          <p className="ask-meta">{`${answer.provider} · ${answer.model} · ${(answer.latencyMs / 1000).toFixed(1)} s`}</p>
        </section>
      )}
      {error && (
        <div className="ask-error" role="alert">
          <p>{messageOf(error)}</p>
          {opensSettings(error, false) && <SettingsLink />}
        </div>
      )}
      <div className="dialog-actions">
        {busy ? (
          <button type="button" onClick={() => void dialog.cancel()}>
            {ASK.cancel}
          </button>
        ) : (
          <button type="button" className="primary" onClick={() => void dialog.send()}>
            {ASK.ask}
          </button>
        )}
        <button type="button" disabled={!answer} onClick={dialog.pin}>
          {ASK.pin}
        </button>
      </div>
    </DialogFrame>
  );
}
