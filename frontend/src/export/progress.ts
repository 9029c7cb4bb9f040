// The progress of the export in progress, shown over the board.
import { createStore } from "zustand/vanilla";

export const exportProgress = createStore<{ text: string | null }>(() => ({ text: null }));
