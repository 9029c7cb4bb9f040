// Search as the teacher types: one request 120 ms after the last keystroke; an answer that
// arrives after a newer keystroke is dropped, so the list never shows results for old text.

export const SEARCH_DELAY_MS = 120;

export interface SearchResult<T> {
  query: string;
  items: T[];
  /** Measured round-trip time of the search command. */
  ms: number;
}

export interface SearchTimers {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  now(): number;
}

const realTimers: SearchTimers = {
  setTimeout: (run, ms) => setTimeout(run, ms),
  clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
  now: () => performance.now(),
};

export class SearchRunner<T> {
  private generation = 0;
  private timer: unknown = null;

  /**
   * `onResult` receives the results, or null when the field is cleared (back to the listing);
   * `onError` receives a failure of the latest search only.
   */
  constructor(
    private readonly search: (query: string) => Promise<T[]>,
    private readonly onResult: (result: SearchResult<T> | null) => void,
    private readonly onError: (failure: unknown) => void,
    private readonly timers: SearchTimers = realTimers,
  ) {}

  input(text: string): void {
    const generation = ++this.generation;
    this.cancelTimer();
    const query = text.trim();
    if (query === "") {
      this.onResult(null);
      return;
    }
    this.timer = this.timers.setTimeout(() => {
      this.timer = null;
      void this.run(query, generation);
    }, SEARCH_DELAY_MS);
  }

  dispose(): void {
    this.generation++;
    this.cancelTimer();
  }

  private cancelTimer(): void {
    if (this.timer !== null) this.timers.clearTimeout(this.timer);
    this.timer = null;
  }

  private async run(query: string, generation: number): Promise<void> {
    const started = this.timers.now();
    try {
      const items = await this.search(query);
      if (generation !== this.generation) return;
      this.onResult({ query, items, ms: Math.round(this.timers.now() - started) });
    } catch (failure) {
      if (generation === this.generation) this.onError(failure);
    }
  }
}

/** The result line of the home gallery. */
export function homeResultLine(count: number, ms: number): string {
  return "Tìm thấy " + count + " sổ khớp từ khoá" + " (" + ms + " ms)" + ".";
}

/** The result line of the library drawer. */
export function drawerResultLine(count: number, ms: number): string {
  return count + " kết quả" + " · " + ms + " ms";
}
