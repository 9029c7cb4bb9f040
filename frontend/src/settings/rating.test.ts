import { describe, expect, it } from "vitest";
import { DEFAULT_REVIEW, type ReviewState } from "../shell/settings";
import { afterPdfExport, ctaDraft, LATER_MS, reviewAnswer } from "./rating";

const DAY = 86_400_000;
const NOW = 1_750_000_000_000;

describe("whether a PDF export prompts for a rating", () => {
  const cases: Array<[string, Partial<ReviewState>, boolean]> = [
    ["first export", {}, true],
    ["29 days after later", { status: "later", lastPromptedAtMs: NOW - 29 * DAY }, false],
    ["30 days after later", { status: "later", lastPromptedAtMs: NOW - LATER_MS }, true],
    ["later with no time recorded", { status: "later", lastPromptedAtMs: null }, true],
    ["never", { status: "never", lastPromptedAtMs: NOW - 400 * DAY }, false],
    ["rated 5 stars", { status: "rated", lastRating: 5, lastPromptedAtMs: NOW - 400 * DAY }, false],
  ];
  it.each(cases)("%s", (_, stored, prompts) => {
    const state = { ...DEFAULT_REVIEW, pdfExportCount: 3, ...stored };
    const { next, prompt } = afterPdfExport(state, NOW);
    expect(prompt).toBe(prompts);
    expect(next.pdfExportCount).toBe(4);
    expect(next.lastPromptedAtMs).toBe(prompts ? NOW : state.lastPromptedAtMs);
  });

  it("a 5-star rating ends the prompts for good", () => {
    let state = afterPdfExport(DEFAULT_REVIEW, NOW).next;
    state = reviewAnswer(state, { kind: "done", rating: 5 }, NOW);
    for (let day = 1; day <= 365; day += 30) expect(afterPdfExport(state, NOW + day * DAY).prompt).toBe(false);
  });
});

describe("the rating prompt's answers", () => {
  it("records later, never and a rating clamped to 1–5", () => {
    expect(reviewAnswer(DEFAULT_REVIEW, { kind: "later" }, NOW)).toMatchObject({ status: "later", lastPromptedAtMs: NOW });
    expect(reviewAnswer(DEFAULT_REVIEW, { kind: "never" }, NOW)).toMatchObject({ status: "never" });
    expect(reviewAnswer(DEFAULT_REVIEW, { kind: "done", rating: 7.4 }, NOW)).toMatchObject({ status: "rated", lastRating: 5 });
    expect(reviewAnswer(DEFAULT_REVIEW, { kind: "cta", rating: 0 }, NOW)).toMatchObject({ status: "rated", lastRating: 1 });
  });

  it("the call to action drafts praise after 4–5 stars, ideas after 1–3", () => {
    const prefill = { praise: "Thích: ", improve: "Cải thiện: " };
    expect(ctaDraft(4, prefill)).toEqual({ category: "ux", rating: 4, message: "Thích: " });
    expect(ctaDraft(3, prefill)).toEqual({ category: "suggestion", rating: 3, message: "Cải thiện: " });
  });
});
