// The rating prompt's decisions, as pure functions over its stored state, and the call the PDF
// export makes after each success.

import type { Services } from "../shell/services";
import { reviewStore, type ReviewState } from "../shell/settings";
import type { FeedbackDraft } from "./feedback";

/** "Để sau" waits 30 days. */
export const LATER_MS = 2_592_000_000;

/** Counts a successful PDF export and says whether to prompt; a prompt records its time. */
export function afterPdfExport(state: ReviewState, nowMs: number): { next: ReviewState; prompt: boolean } {
  const pdfExportCount = state.pdfExportCount + 1;
  const waited = state.lastPromptedAtMs === null || nowMs - state.lastPromptedAtMs >= LATER_MS;
  const prompt =
    state.status !== "rated" && state.status !== "never" && pdfExportCount >= 1 && (state.status !== "later" || waited);
  return { next: { ...state, pdfExportCount, lastPromptedAtMs: prompt ? nowMs : state.lastPromptedAtMs }, prompt };
}

export type ReviewOutcome =
  | { kind: "later" }
  | { kind: "never" }
  | { kind: "done"; rating: number }
  | { kind: "cta"; rating: number };

const clampRating = (rating: number) => Math.min(5, Math.max(1, Math.round(rating)));

/** The state after the teacher's answer ("later" also stands for closing the dialog). */
export function reviewAnswer(state: ReviewState, outcome: ReviewOutcome, nowMs: number): ReviewState {
  switch (outcome.kind) {
    case "later":
      return { ...state, status: "later", lastPromptedAtMs: nowMs };
    case "never":
      return { ...state, status: "never" };
    case "done":
    case "cta":
      return { ...state, status: "rated", lastRating: clampRating(outcome.rating), lastPromptedAtMs: nowMs };
  }
}

export const isHighRating = (rating: number) => rating >= 4;

/** The feedback draft the call to action opens: praise after a high rating, ideas after a low one. */
export function ctaDraft(rating: number, prefill: { praise: string; improve: string }): FeedbackDraft {
  const high = isHighRating(rating);
  return { category: high ? "ux" : "suggestion", rating: clampRating(rating), message: high ? prefill.praise : prefill.improve };
}

/**
 * For the PDF export, after each success: counts it and opens the rating prompt when it is due
 * and no other dialog is open.
 */
export function recordPdfExport(services: Services, nowMs = Date.now()): void {
  const { next, prompt } = afterPdfExport(reviewStore.getState(), nowMs);
  reviewStore.getState().update(next);
  const { modal } = services.app.getState();
  if (prompt && modal === null && services.dialogs.store.getState().pending === null) services.app.getState().openModal("review");
}
