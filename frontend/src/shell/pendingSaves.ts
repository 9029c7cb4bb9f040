// Where savers with pending work register, so that closing the window can flush them all.

export function createPendingSaves() {
  const flushers = new Set<() => Promise<void>>();
  return {
    /** Registers a flush that rejects when its pending work cannot be written; returns the undo. */
    register(flushOrThrow: () => Promise<void>): () => void {
      flushers.add(flushOrThrow);
      return () => flushers.delete(flushOrThrow);
    },
    /** Flushes every registered saver in turn; rejects with the first failure. */
    async flushOrThrow(): Promise<void> {
      for (const flush of [...flushers]) await flush();
    },
  };
}

export type PendingSaves = ReturnType<typeof createPendingSaves>;
