// The one shared slot for confirmation and prompt questions, answered by the shell's dialog.

import { createStore } from "zustand/vanilla";

export type DialogQuestion =
  | { kind: "confirm"; question: string }
  | { kind: "prompt"; title: string; initial: string };

export interface PendingQuestion {
  id: number;
  question: DialogQuestion;
  answer(value: string | null): void;
}

export function createDialogSlot() {
  const store = createStore<{ pending: PendingQuestion | null }>(() => ({ pending: null }));
  let nextId = 0;

  function ask(question: DialogQuestion): Promise<string | null> {
    // A new question replaces an unanswered one, which then counts as cancelled.
    store.getState().pending?.answer(null);
    return new Promise((resolve) => {
      const pending: PendingQuestion = {
        id: ++nextId,
        question,
        answer(value) {
          if (store.getState().pending === pending) store.setState({ pending: null });
          resolve(value);
        },
      };
      store.setState({ pending });
    });
  }

  return {
    store,
    /** Accepted when the answer is not null ("ok"). */
    confirm: async (question: string) => (await ask({ kind: "confirm", question })) !== null,
    prompt: (title: string, initial = "") => ask({ kind: "prompt", title, initial }),
  };
}

export type DialogSlot = ReturnType<typeof createDialogSlot>;
