import { describe, expect, it } from "vitest";
import { drawerResultLine, homeResultLine, SEARCH_DELAY_MS, SearchRunner, type SearchResult, type SearchTimers } from "./search";

/** Manual clock: timers fire only when the test advances time. */
function manualTimers() {
  let now = 0;
  let timers: { at: number; run: () => void; id: number }[] = [];
  let nextId = 0;
  const api: SearchTimers = {
    setTimeout: (run, ms) => {
      timers.push({ at: now + ms, run, id: ++nextId });
      return nextId;
    },
    clearTimeout: (id) => {
      timers = timers.filter((t) => t.id !== id);
    },
    now: () => now,
  };
  const advance = (ms: number) => {
    now += ms;
    const due = timers.filter((t) => t.at <= now);
    timers = timers.filter((t) => t.at > now);
    due.forEach((t) => t.run());
  };
  return { api, advance };
}

/** A search whose answers the test releases one by one, in any order. */
function deferredSearch() {
  const calls: { query: string; resolve: (items: string[]) => void; reject: (e: unknown) => void }[] = [];
  const search = (query: string) => new Promise<string[]>((resolve, reject) => calls.push({ query, resolve, reject }));
  return { calls, search };
}

function setup() {
  const clock = manualTimers();
  const backend = deferredSearch();
  const shown: (SearchResult<string> | null)[] = [];
  const errors: unknown[] = [];
  const runner = new SearchRunner(backend.search, (r) => shown.push(r), (e) => errors.push(e), clock.api);
  return { clock, backend, shown, errors, runner };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("search while typing", () => {
  it("sends one trimmed query 120 ms after the last keystroke", () => {
    const { clock, backend, runner } = setup();
    runner.input("d");
    clock.advance(100);
    runner.input("da");
    clock.advance(100);
    runner.input(" dao dong ");
    clock.advance(SEARCH_DELAY_MS - 1);
    expect(backend.calls).toHaveLength(0);
    clock.advance(1);
    expect(backend.calls.map((c) => c.query)).toEqual(["dao dong"]);
  });

  it("drops an older answer that arrives after a newer one", async () => {
    const { clock, backend, shown, runner } = setup();
    runner.input("dao");
    clock.advance(SEARCH_DELAY_MS);
    runner.input("dao dong");
    clock.advance(SEARCH_DELAY_MS);
    backend.calls[1].resolve(["physics"]);
    await settle();
    backend.calls[0].resolve(["stale"]);
    await settle();
    expect(shown.map((r) => r?.items)).toEqual([["physics"]]);
  });

  it("drops an answer once a newer keystroke came, even before the new search is sent", async () => {
    const { clock, backend, shown, runner } = setup();
    runner.input("hinh");
    clock.advance(SEARCH_DELAY_MS);
    runner.input("hinh c");
    backend.calls[0].resolve(["old"]);
    await settle();
    expect(shown).toEqual([]);
  });

  it("returns to the listing when cleared, ignoring a search still in flight", async () => {
    const { clock, backend, shown, runner } = setup();
    runner.input("toan");
    clock.advance(SEARCH_DELAY_MS);
    runner.input("   ");
    backend.calls[0].resolve(["late"]);
    await settle();
    clock.advance(SEARCH_DELAY_MS);
    expect(shown).toEqual([null]);
    expect(backend.calls).toHaveLength(1);
  });

  it("reports the measured round trip and only the latest failure", async () => {
    const { clock, backend, shown, errors, runner } = setup();
    runner.input("a");
    clock.advance(SEARCH_DELAY_MS);
    runner.input("ab");
    clock.advance(SEARCH_DELAY_MS);
    backend.calls[0].reject(new Error("stale failure"));
    clock.advance(37);
    backend.calls[1].resolve(["x", "y"]);
    await settle();
    expect(errors).toEqual([]);
    expect(shown).toEqual([{ query: "ab", items: ["x", "y"], ms: 37 }]);

    runner.input("abc");
    clock.advance(SEARCH_DELAY_MS);
    backend.calls[2].reject(new Error("disk"));
    await settle();
    expect(errors).toHaveLength(1);
  });
});

describe("result lines", () => {
  it("reads as the gallery and the drawer show them", () => {
    expect(homeResultLine(3, 12)).toBe("Tìm thấy 3 sổ khớp từ khoá (12 ms).");
    expect(drawerResultLine(0, 4)).toBe("0 kết quả · 4 ms");
  });
});
