import { useState } from "react";
import { useStore } from "zustand";
import { DialogFrame } from "./DialogFrame";
import type { PendingQuestion } from "./dialogSlot";
import { useServices } from "./services";

/** The shared confirmation and prompt dialog. */
export function QuestionDialog() {
  const pending = useStore(useServices().dialogs.store, (s) => s.pending);
  return pending ? <QuestionForm key={pending.id} pending={pending} /> : null;
}

function QuestionForm({ pending }: { pending: PendingQuestion }) {
  const { question } = pending;
  const [text, setText] = useState(question.kind === "prompt" ? question.initial : "");
  const title = question.kind === "confirm" ? "Xác nhận" : question.title;
  const submit = () => pending.answer(question.kind === "confirm" ? "ok" : text);
  return (
    <DialogFrame title={title} onClose={() => pending.answer(null)}>
      <form
        className="question-form"
        onSubmit={(event) => {
          event.preventDefault();
          submit();
        }}
        // Enter submits wherever focus is, even on the cancel button.
        onKeyDown={(event) => {
          if (event.key !== "Enter") return;
          event.preventDefault();
          submit();
        }}
      >
        {question.kind === "confirm" ? (
          <p>{question.question}</p>
        ) : (
          <input aria-label={question.title} value={text} maxLength={120} onChange={(e) => setText(e.target.value)} />
        )}
        <div className="question-buttons">
          <button type="button" onClick={() => pending.answer(null)}>
            Huỷ
          </button>
          <button type="submit" className="primary">
            Đồng ý
          </button>
        </div>
      </form>
    </DialogFrame>
  );
}
