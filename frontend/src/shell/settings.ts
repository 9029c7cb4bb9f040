// The interface's own settings and the rating-prompt state, kept in local storage.

import { createStore } from "zustand/vanilla";
import type { FontScale, Locale } from "./texts";

export const SETTINGS_KEY = "tavella.settings.v2";
export const REVIEW_KEY = "tavella.review.v1";

const CHOICES = {
  appMode: ["note", "teach"],
  inputMode: ["auto", "pen", "both", "touch"],
  radialVariant: ["A", "B", "C"],
  radialEdge: ["right", "left"],
  theme: ["light", "dark"],
  locale: ["vi", "en"],
  fontScale: ["normal", "large", "xlarge"],
  aiProvider: ["gemini", "openai", "claude_cli", "codex_cli", "agy_cli"],
} as const;

type Choices = typeof CHOICES;
type ChoiceSettings = { [K in keyof Choices]: Choices[K][number] };

export interface Settings extends ChoiceSettings {
  locale: Locale;
  fontScale: FontScale;
  showAdvancedAiCli: boolean;
}

export const DEFAULT_SETTINGS: Settings = {
  appMode: "note",
  inputMode: "auto",
  radialVariant: "A",
  radialEdge: "right",
  theme: "light",
  locale: "vi",
  fontScale: "normal",
  aiProvider: "gemini",
  showAdvancedAiCli: false,
};

function parseObject(raw: string | null): Record<string, unknown> {
  if (raw === null) return {};
  try {
    const value: unknown = JSON.parse(raw);
    return typeof value === "object" && value !== null && !Array.isArray(value)
      ? (value as Record<string, unknown>)
      : {};
  } catch {
    return {};
  }
}

/** Reads stored settings; every missing or invalid field takes its default. */
export function parseSettings(raw: string | null): Settings {
  const stored = parseObject(raw);
  const settings: Settings = { ...DEFAULT_SETTINGS };
  for (const key of Object.keys(CHOICES) as Array<keyof Choices>) {
    const value = stored[key];
    if ((CHOICES[key] as readonly unknown[]).includes(value)) {
      (settings as unknown as Record<string, unknown>)[key] = value;
    }
  }
  if (typeof stored.showAdvancedAiCli === "boolean") settings.showAdvancedAiCli = stored.showAdvancedAiCli;
  return settings;
}

export interface ReviewState {
  pdfExportCount: number;
  lastPromptedAtMs: number | null;
  status: "idle" | "later" | "rated" | "never";
  lastRating: number | null;
}

export const DEFAULT_REVIEW: ReviewState = {
  pdfExportCount: 0,
  lastPromptedAtMs: null,
  status: "idle",
  lastRating: null,
};

const REVIEW_STATUSES: readonly unknown[] = ["idle", "later", "rated", "never"];

/** Reads the rating-prompt state; each invalid field falls back to its default. */
export function parseReview(raw: string | null): ReviewState {
  const stored = parseObject(raw);
  const count = stored.pdfExportCount;
  const promptedAt = stored.lastPromptedAtMs;
  const rating = stored.lastRating;
  return {
    pdfExportCount: Number.isInteger(count) && (count as number) >= 0 ? (count as number) : 0,
    lastPromptedAtMs: typeof promptedAt === "number" && Number.isFinite(promptedAt) ? promptedAt : null,
    status: REVIEW_STATUSES.includes(stored.status) ? (stored.status as ReviewState["status"]) : "idle",
    lastRating:
      Number.isInteger(rating) && (rating as number) >= 1 && (rating as number) <= 5 ? (rating as number) : null,
  };
}

/** The part of Web Storage the stores use. */
export interface KeyValueStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

function readKey(storage: KeyValueStorage | null, key: string): string | null {
  try {
    return storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/** Writes one key; a full or unavailable storage is ignored (the values still apply). */
function writeKey(storage: KeyValueStorage | null, key: string, value: unknown): void {
  try {
    storage?.setItem(key, JSON.stringify(value));
  } catch {
    // Storage full or blocked: keep going with the in-memory values.
  }
}

export interface SettingsState extends Settings {
  update(fields: Partial<Settings>): void;
}

export interface ReviewStore extends ReviewState {
  update(fields: Partial<ReviewState>): void;
}

/** A settings store read from `storage` once; every change writes the whole object back. */
export function createSettingsStore(storage: KeyValueStorage | null) {
  const store = createStore<SettingsState>((set) => ({
    ...parseSettings(readKey(storage, SETTINGS_KEY)),
    update: (fields) => set(fields),
  }));
  store.subscribe((state) => writeKey(storage, SETTINGS_KEY, pickSettings(state)));
  return store;
}

export function createReviewStore(storage: KeyValueStorage | null) {
  const store = createStore<ReviewStore>((set) => ({
    ...parseReview(readKey(storage, REVIEW_KEY)),
    update: (fields) => set(fields),
  }));
  store.subscribe((state) => {
    const { pdfExportCount, lastPromptedAtMs, status, lastRating } = state;
    writeKey(storage, REVIEW_KEY, { pdfExportCount, lastPromptedAtMs, status, lastRating });
  });
  return store;
}

function pickSettings(state: SettingsState): Settings {
  const settings = {} as Record<string, unknown>;
  for (const key of Object.keys(DEFAULT_SETTINGS)) settings[key] = state[key as keyof Settings];
  return settings as unknown as Settings;
}

function pageStorage(): KeyValueStorage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

/** The page's settings and rating-prompt stores, read once per process. */
export const settingsStore = createSettingsStore(pageStorage());
export const reviewStore = createReviewStore(pageStorage());
