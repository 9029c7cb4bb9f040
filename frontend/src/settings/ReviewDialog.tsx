// The rating prompt: five stars, then thanks or an apology with a call to feedback.

import { Star } from "lucide-react";
import { useState } from "react";
import { DialogFrame } from "../shell/DialogFrame";
import { useApp, useT } from "../shell/hooks";
import { useServices } from "../shell/services";
import { reviewStore } from "../shell/settings";
import { openFeedback } from "./feedback";
import { ctaDraft, isHighRating, reviewAnswer, type ReviewOutcome } from "./rating";

export function ReviewDialogSlot() {
  const open = useApp((s) => s.modal === "review");
  return open ? <ReviewDialog /> : null;
}

function ReviewDialog() {
  const services = useServices();
  const t = useT();
  const [rating, setRating] = useState<number | null>(null);

  const answer = (outcome: ReviewOutcome) => {
    reviewStore.getState().update(reviewAnswer(reviewStore.getState(), outcome, Date.now()));
    if (outcome.kind === "cta")
      openFeedback(services, ctaDraft(outcome.rating, { praise: t("review.prefillPraise"), improve: t("review.prefillImprove") }));
    else services.app.getState().openModal(null);
  };

  return (
    <DialogFrame title={t("review.modalTitle")} onClose={() => answer({ kind: "later" })}>
      <p>
        <strong>{t("review.headline")}</strong>
      </p>
      <p>{t("review.subtitle")}</p>
      <div className="feedback-stars" role="group" aria-label={t("review.starsAria")}>
        {[1, 2, 3, 4, 5].map((n) => (
          <button key={n} type="button" className="star" aria-label={`${n} ${t("review.starUnit")}`} aria-pressed={rating === n} onClick={() => setRating(n)}>
            <Star size={24} aria-hidden="true" fill={rating !== null && n <= rating ? "currentColor" : "none"} />
          </button>
        ))}
      </div>
      {rating === null ? (
        <div className="question-buttons">
          <button type="button" onClick={() => answer({ kind: "never" })}>
            {t("review.never")}
          </button>
          <button type="button" onClick={() => answer({ kind: "later" })}>
            {t("review.later")}
          </button>
        </div>
      ) : (
        <>
          <p role="status">{t(isHighRating(rating) ? "review.highThanks" : "review.lowSorry")}</p>
          <div className="question-buttons">
            <button type="button" onClick={() => answer({ kind: "done", rating })}>
              {t("review.doneClose")}
            </button>
            <button type="button" className="primary" onClick={() => answer({ kind: "cta", rating })}>
              {t(isHighRating(rating) ? "review.highCta" : "review.lowCta")}
            </button>
          </div>
        </>
      )}
    </DialogFrame>
  );
}
