// The assistant of one service set: the AI service, the panel's conversation and the "Hỏi AI"
// dialog's state, made once and shared by the actions and the screens.
import { createStore } from "zustand/vanilla";
import { boardSession } from "../board/boardService";
import { appendItem, currentBoard, newTextItem } from "../doc/document";
import type { StrokeItem } from "../doc/types";
import { AppError, toAppError } from "../shell/appError";
import type { AiAnswer } from "../shell/commandTypes";
import type { Services } from "../shell/services";
import { settingsStore } from "../shell/settings";
import { selectionImage } from "../handwriting/picture";
import { createAiService, providerOf } from "./aiService";
import { createConversation, isCancelled } from "./conversation";
import { ASK } from "./texts";

export interface AskState {
  open: boolean;
  strokeCount: number;
  question: string;
  busy: boolean;
  answer: AiAnswer | null;
  error: AppError | null;
}

const CLOSED: AskState = { open: false, strokeCount: 0, question: ASK.defaultQuestion, busy: false, answer: null, error: null };

/** Where "Ghim lên bảng" puts the answer, and how it looks. */
export function pinnedAnswer(pageWidth: number, hasSelection: boolean, answer: AiAnswer) {
  return newTextItem(Math.min(pageWidth - 360, 80), hasSelection ? 80 : 120, 340, `AI (${answer.provider}): ${answer.text}`, "#1d4ed8", 15);
}

function createAssistant(services: Services) {
  const session = () => boardSession(services);
  const ai = createAiService(services.client, selectionImage);
  const provider = () => providerOf(settingsStore.getState().aiProvider);
  const conversation = createConversation({
    ask: ai.ask,
    cancel: ai.cancel,
    provider,
    doc: () => session().engine.doc,
    commit: (doc) => session().engine.commit(doc),
  });

  // The "Hỏi AI" dialog: the selection when it opened, and the lesson its answer belongs to.
  const ask = createStore<AskState>(() => CLOSED);
  let asked: { lessonId: string; strokes: StrokeItem[]; hasBox: boolean } | null = null;

  const dialog = {
    store: ask,
    open() {
      const engine = session().engine;
      const strokes = engine.selectedStrokes();
      asked = { lessonId: engine.doc.id, strokes, hasBox: engine.snapshot().selectionBox !== null };
      ask.setState({ ...CLOSED, open: true, strokeCount: strokes.length });
      services.app.getState().openModal("ai");
    },
    setQuestion: (question: string) => ask.setState({ question }),
    async send() {
      const mine = asked;
      if (!mine || ask.getState().busy) return;
      ask.setState({ busy: true, answer: null, error: null });
      const still = () => asked === mine && ask.getState().open && session().engine.doc.id === mine.lessonId;
      try {
        const image = await ai.selectionImage(mine.strokes);
        const answer = await ai.ask(provider(), "explain", ask.getState().question, image);
        if (still()) ask.setState({ answer });
      } catch (failure) {
        const error = toAppError(failure);
        if (still() && !isCancelled(error)) ask.setState({ error });
      } finally {
        if (asked === mine) ask.setState({ busy: false });
      }
    },
    cancel: () => ai.cancel(),
    pin() {
      const { answer } = ask.getState();
      const engine = session().engine;
      if (!answer || !asked || engine.doc.id !== asked.lessonId) return;
      engine.commit(appendItem(engine.doc, "texts", pinnedAnswer(currentBoard(engine.doc).width, asked.hasBox, answer)));
      dialog.close();
    },
    close() {
      if (ask.getState().busy) void ai.cancel().catch(() => undefined);
      asked = null;
      ask.setState(CLOSED);
      if (services.app.getState().modal === "ai") services.app.getState().openModal(null);
    },
  };
  return { ai, conversation, dialog };
}

export type Assistant = ReturnType<typeof createAssistant>;

const assistants = new WeakMap<Services, Assistant>();

/** The one assistant of this service set. */
export function assistantOf(services: Services): Assistant {
  let assistant = assistants.get(services);
  if (!assistant) {
    assistant = createAssistant(services);
    assistants.set(services, assistant);
  }
  return assistant;
}
