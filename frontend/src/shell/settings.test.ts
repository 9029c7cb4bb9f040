import { describe, expect, it } from "vitest";
import {
  DEFAULT_REVIEW,
  DEFAULT_SETTINGS,
  REVIEW_KEY,
  SETTINGS_KEY,
  createReviewStore,
  createSettingsStore,
  parseReview,
  parseSettings,
  type KeyValueStorage,
} from "./settings";

function memoryStorage(initial: Record<string, string> = {}): KeyValueStorage & { data: Record<string, string> } {
  const data = { ...initial };
  return { data, getItem: (k) => data[k] ?? null, setItem: (k, v) => void (data[k] = v) };
}

describe("parseSettings", () => {
  it.each([
    ["nothing stored", null, {}],
    ["unparsable text", "{not json", {}],
    ["a JSON array", "[1,2]", {}],
    ["an unknown locale reads as Vietnamese", '{"locale":"fr"}', {}],
    ["an unknown font scale reads as normal", '{"fontScale":"huge"}', {}],
    ["a wrongly typed switch", '{"showAdvancedAiCli":"yes"}', {}],
    ["valid values are kept", '{"locale":"en","fontScale":"xlarge","theme":"dark","radialVariant":"C","showAdvancedAiCli":true}',
      { locale: "en", fontScale: "xlarge", theme: "dark", radialVariant: "C", showAdvancedAiCli: true }],
    ["one bad field does not spoil the others", '{"locale":"en","inputMode":"mouse","aiProvider":"openai"}',
      { locale: "en", aiProvider: "openai" }],
  ])("%s", (_name, raw, changed) => {
    expect(parseSettings(raw)).toEqual({ ...DEFAULT_SETTINGS, ...changed });
  });
});

describe("parseReview", () => {
  it.each([
    ["nothing stored", null, {}],
    ["valid state", '{"pdfExportCount":3,"lastPromptedAtMs":1700,"status":"later","lastRating":4}',
      { pdfExportCount: 3, lastPromptedAtMs: 1700, status: "later", lastRating: 4 }],
    ["each bad field falls back alone", '{"pdfExportCount":-1,"lastPromptedAtMs":"x","status":"done","lastRating":6}', {}],
    ["fractional count and rating", '{"pdfExportCount":1.5,"lastRating":2.5,"status":"never"}', { status: "never" }],
  ])("%s", (_name, raw, changed) => {
    expect(parseReview(raw)).toEqual({ ...DEFAULT_REVIEW, ...changed });
  });
});

describe("settings store", () => {
  it("reads the stored settings and writes the whole object back on every change", () => {
    const storage = memoryStorage({ [SETTINGS_KEY]: '{"locale":"en","junk":1}' });
    const store = createSettingsStore(storage);
    expect(store.getState().locale).toBe("en");
    store.getState().update({ theme: "dark" });
    expect(JSON.parse(storage.data[SETTINGS_KEY]!)).toEqual({ ...DEFAULT_SETTINGS, locale: "en", theme: "dark" });
  });

  it("keeps working for the session when storage fails", () => {
    const broken: KeyValueStorage = {
      getItem: () => {
        throw new Error("blocked");
      },
      setItem: () => {
        throw new Error("QuotaExceededError");
      },
    };
    const store = createSettingsStore(broken);
    expect(store.getState().locale).toBe("vi");
    store.getState().update({ locale: "en" });
    expect(store.getState().locale).toBe("en");
  });

  it("writes the review state under its own key", () => {
    const storage = memoryStorage({ [REVIEW_KEY]: "garbage" });
    const store = createReviewStore(storage);
    store.getState().update({ pdfExportCount: 1 });
    expect(JSON.parse(storage.data[REVIEW_KEY]!)).toEqual({ ...DEFAULT_REVIEW, pdfExportCount: 1 });
  });
});
