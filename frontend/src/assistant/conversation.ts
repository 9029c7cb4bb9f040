// The assistant panel's conversation with the open lesson: entries kept in memory only, one request
// at a time, and plans applied to the page the request was made on as one undo step. A result that
// comes back after the teacher opened another lesson is dropped.
import { createStore } from "zustand/vanilla";
import { currentBoard } from "../doc/document";
import type { LessonDocument } from "../doc/types";
import { AppError, toAppError } from "../shell/appError";
import type { AiAnswer } from "../shell/commandTypes";
import { PROVIDERS, type ActionKind, type Provider } from "./aiService";
import { layOut, type Card } from "./layout";
import { parsePlan, type Rejection } from "./plan";
import { buildPrompt, HISTORY_ENTRIES, type HistoryEntry } from "./prompt";

export const MAX_ENTRIES = 61;
export const MAX_INPUT = 2000;
export const PAGE_CHANGED = "Trang đã đổi trong lúc chờ AI, nên chưa đặt gì lên trang. Quay lại trang cũ rồi gửi lại.";

export type Entry =
  | { kind: "user"; text: string }
  | { kind: "assistant"; text: string; cards: Card[]; rejected: Rejection[]; meta: string }
  | { kind: "error"; error: AppError };

export interface ConversationState {
  entries: Entry[];
  busy: boolean;
  /** Grows whenever the conversation is emptied for another lesson. */
  generation: number;
  lessonId: string | null;
}

export interface ConversationHost {
  ask(provider: Provider, actionKind: ActionKind, prompt: string, image: string | null): Promise<AiAnswer>;
  cancel(): Promise<void>;
  provider(): Provider;
  /** The document shown now. */
  doc(): LessonDocument;
  /** Records a new document as one undo step. */
  commit(doc: LessonDocument): void;
}

/** The meta line under an answer: provider label and seconds with one decimal. */
export const metaLine = (provider: Provider, latencyMs: number) => `${PROVIDERS[provider].label} · ${(latencyMs / 1000).toFixed(1)} s`;

/** Errors a teacher fixes in Settings get a button there. */
export const opensSettings = (error: AppError, panel: boolean) =>
  error.code === "E_CONSENT" || error.code === "E_NO_KEY" || (panel && error.code === "E_UNSUPPORTED");

export const isCancelled = (error: AppError) => error.detail.cancelled === true;

export function createConversation(host: ConversationHost) {
  const store = createStore<ConversationState>(() => ({ entries: [], busy: false, generation: 0, lessonId: null }));
  const append = (...entries: Entry[]) => store.setState((s) => ({ entries: [...s.entries, ...entries].slice(-MAX_ENTRIES) }));

  /** Empties the conversation when another lesson is shown; a request still running is cancelled. */
  function follow(lessonId: string | null): void {
    const s = store.getState();
    if (s.lessonId === lessonId) return;
    if (s.busy) void host.cancel().catch(() => undefined);
    store.setState({ entries: [], busy: false, generation: s.generation + 1, lessonId });
  }

  async function send(input: string): Promise<void> {
    const request = input.trim();
    const before = store.getState();
    if (before.busy || request === "") return;
    const asked = host.doc();
    const lessonId = asked.id;
    follow(lessonId);
    const { generation } = store.getState();
    const pageId = currentBoard(asked).id;
    const history: HistoryEntry[] = store
      .getState()
      .entries.flatMap((e): HistoryEntry[] => (e.kind === "error" ? [] : [{ role: e.kind, text: e.text }]))
      .slice(-HISTORY_ENTRIES);
    append({ kind: "user", text: request });
    store.setState({ busy: true });
    const provider = host.provider();
    const current = () => store.getState().generation === generation && host.doc().id === lessonId;
    try {
      const answer = await host.ask(provider, "command", buildPrompt(asked, history, request), null);
      if (!current()) return;
      const plan = parsePlan(answer.text);
      let cards: Card[] = [];
      if (plan.actions.length > 0) {
        const doc = host.doc();
        if (currentBoard(doc).id !== pageId) throw new AppError("E_INPUT", PAGE_CHANGED, false);
        const laid = layOut(doc, plan.actions);
        host.commit(laid.doc);
        cards = laid.cards;
      }
      const text = plan.reply !== "" ? plan.reply : plan.actions.length > 0 ? "Đã làm xong." : plan.rejected.length > 0 ? "Không làm được yêu cầu này." : "";
      append({ kind: "assistant", text, cards, rejected: plan.rejected, meta: metaLine(provider, answer.latencyMs) });
    } catch (failure) {
      const error = toAppError(failure);
      if (current() && !isCancelled(error)) append({ kind: "error", error });
    } finally {
      if (store.getState().generation === generation) store.setState({ busy: false });
    }
  }

  return {
    store,
    follow,
    send,
    /** Stops the running request; its cancelled error shows nothing. */
    stop: () => host.cancel(),
  };
}

export type Conversation = ReturnType<typeof createConversation>;
