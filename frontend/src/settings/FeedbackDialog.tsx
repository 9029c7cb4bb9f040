// The feedback dialog: category, optional stars, the message with its counter, diagnostics,
// sending (queued offline by the core), copying, and the offline queue.

import { Star } from "lucide-react";
import { useCallback, useEffect, useState } from "react";
import { useStore } from "zustand";
import { messageOf, toAppError } from "../shell/appError";
import type { QueuedFeedbackItem } from "../shell/commandTypes";
import { DialogFrame } from "../shell/DialogFrame";
import { useApp, useLessonShown } from "../shell/hooks";
import { useServices } from "../shell/services";
import { settingsStore } from "../shell/settings";
import {
  canSend,
  CATEGORIES,
  categoryLabel,
  copyText,
  counterLine,
  FEEDBACK,
  MAX_CHARS,
  resultLine,
  retryReport,
  validate,
  type Category,
  type FeedbackDraft,
} from "./feedback";

export function FeedbackDialogSlot() {
  const open = useApp((s) => s.modal === "feedback");
  return open ? <FeedbackDialog /> : null;
}

function FeedbackDialog() {
  const services = useServices();
  const app = services.app;
  const appMode = useStore(settingsStore, (s) => s.appMode);
  const screen = useLessonShown() ? "board" : "home";
  // A prefilled draft sets the form once, when the dialog opens.
  const [draft] = useState(() => app.getState().feedbackDraft as FeedbackDraft | null);
  const [category, setCategory] = useState<Category>(draft?.category ?? "bug");
  const [rating, setRating] = useState<number | null>(draft?.rating ?? null);
  const [message, setMessage] = useState(draft?.message ?? "");
  const [diagnostics, setDiagnostics] = useState(true);
  const [sending, setSending] = useState(false);
  const [status, setStatus] = useState<string | null>(null);
  const [queue, setQueue] = useState<QueuedFeedbackItem[]>([]);
  const toast = app.getState().pushToast;

  const readQueue = useCallback(
    () => services.background(async () => setQueue(await services.client.call("feedback_queue_list"))),
    [services],
  );
  useEffect(() => void readQueue(), [readQueue]);

  const send = async () => {
    const invalid = validate(message, rating);
    if (invalid) return setStatus(`[WARN] ${messageOf(invalid)}`);
    setSending(true);
    try {
      const result = await services.client.call("feedback_submit", {
        input: { category, message: message.trim(), rating, includeDiagnostics: diagnostics, screen, appMode },
      });
      const line = resultLine(result);
      setStatus(line);
      toast(result.queued ? "info" : "ok", line);
      setMessage("");
      setRating(null);
      setCategory("bug");
      await readQueue();
    } catch (failure) {
      setStatus(`[WARN] ${messageOf(toAppError(failure))}`);
    } finally {
      setSending(false);
    }
  };

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(copyText({ category, rating, screen, message: message.trim() }));
      toast("ok", FEEDBACK.copied);
    } catch {
      toast("error", FEEDBACK.noClipboard);
    }
  };

  const retry = () =>
    services.background(async () => {
      const report = retryReport(await services.client.call("feedback_queue_retry"));
      toast(report.ok ? "ok" : "error", report.text);
      await readQueue();
    });

  const clear = () =>
    services.background(async () => {
      await services.client.call("feedback_queue_clear");
      toast("ok", FEEDBACK.queueCleared);
      await readQueue();
    });

  return (
    <DialogFrame title={FEEDBACK.title} onClose={() => app.getState().openModal(null)} wide>
      <div className="feedback-categories" role="group" aria-label="Loại góp ý">
        {CATEGORIES.map(([id, label]) => (
          <button key={id} type="button" className={category === id ? "chip active" : "chip"} aria-pressed={category === id} onClick={() => setCategory(id)}>
            {label}
          </button>
        ))}
      </div>
      <div className="feedback-stars" role="group" aria-label={FEEDBACK.stars}>
        {[1, 2, 3, 4, 5].map((n) => (
          <button
            key={n}
            type="button"
            className="star"
            aria-label={`${n}/5 sao`}
            aria-pressed={rating === n}
            onClick={() => setRating(rating === n ? null : n)}
          >
            <Star size={20} aria-hidden="true" fill={rating !== null && n <= rating ? "currentColor" : "none"} />
          </button>
        ))}
        {rating !== null && <span>{rating}/5 sao</span>}
      </div>
      <label className="feedback-message">
        <span>{FEEDBACK.message}</span>
        <textarea rows={5} maxLength={MAX_CHARS} placeholder={FEEDBACK.placeholder} value={message} onChange={(e) => setMessage(e.target.value)} />
      </label>
      <p className="settings-line feedback-counter">
        <span>{counterLine(message)}</span>
        <span>
          {message.length}/{MAX_CHARS}
        </span>
      </p>
      <label className="settings-check">
        <input type="checkbox" checked={diagnostics} onChange={(e) => setDiagnostics(e.target.checked)} />
        <span>{FEEDBACK.diagnostics}</span>
      </label>
      <div className="question-buttons">
        <button type="button" onClick={() => void copy()}>
          {FEEDBACK.copy}
        </button>
        <button type="button" className="primary" disabled={sending || !canSend(message)} onClick={() => void send()}>
          {sending ? FEEDBACK.sending : FEEDBACK.send}
        </button>
      </div>
      {status && (
        <p className="feedback-status" role="status">
          {status}
        </p>
      )}
      {queue.length > 0 && (
        <section className="feedback-queue" aria-label={`Hàng đợi chờ gửi lại (${queue.length})`}>
          <h3>Hàng đợi chờ gửi lại ({queue.length})</h3>
          <div className="settings-inline">
            <button type="button" onClick={() => void retry()}>
              {FEEDBACK.retryAll}
            </button>
            <button type="button" onClick={() => void clear()}>
              {FEEDBACK.clearQueue}
            </button>
          </div>
          <ul className="settings-list">
            {queue.map((item) => (
              <li key={item.clientId}>
                <strong>{categoryLabel(item.category ?? "")}</strong> · Thử {item.attempts} lần
                <p>{item.message}</p>
                {item.lastError && <p className="hint">{item.lastError}</p>}
              </li>
            ))}
          </ul>
        </section>
      )}
    </DialogFrame>
  );
}
