import { describe, expect, it } from "vitest";
import { createDocument, currentBoard } from "../doc/document";
import { goToPage } from "../doc/pages";
import type { LessonDocument } from "../doc/types";
import { AppError } from "../shell/appError";
import type { CommandClient } from "../shell/commandClient";
import type { AiAnswer } from "../shell/commandTypes";
import { createAiService } from "./aiService";
import { createConversation, MAX_ENTRIES, PAGE_CHANGED } from "./conversation";

function lesson(id: string): LessonDocument {
  const doc = createDocument(id, "Bài", "white", 0);
  return { ...doc, pages: [doc.pages[0]!, { ...doc.pages[0]!, id: "pg_two", name: "Trang 2" }] };
}

/** A host whose answers the test releases by hand. */
function fakeHost(start: LessonDocument, cancelEnds = true) {
  let doc = start;
  const commits: LessonDocument[] = [];
  const pending: { resolve(a: AiAnswer): void; reject(e: unknown): void; prompt: string }[] = [];
  const host = {
    ask: (_provider: string, _kind: string, prompt: string) => new Promise<AiAnswer>((resolve, reject) => pending.push({ resolve, reject, prompt })),
    cancel: async () => {
      if (cancelEnds) pending.shift()?.reject(new AppError("E_NETWORK", "Đã huỷ", false, { cancelled: true }));
    },
    provider: () => "openai" as const,
    doc: () => doc,
    commit: (next: LessonDocument) => {
      commits.push(next);
      doc = next;
    },
  };
  const answer = (text: string) => pending.shift()!.resolve({ text, provider: "openai", model: "gpt-4o-mini", latencyMs: 1234 });
  return { host, commits, pending, answer, show: (next: LessonDocument) => void (doc = next) };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
const PLAN = '```json\n{"reply": "", "actions": [{"tool": "add_graph", "functions": ["x^2"]}, {"tool": "add_text", "text": "Ghi chú"}, {"tool": "rm"}]}\n```';

describe("the assistant conversation", () => {
  it("applies a plan as one commit and shows its cards, rejections and meta line", async () => {
    const f = fakeHost(lesson("les_a"));
    const c = createConversation(f.host);
    const sent = c.send("  Vẽ y = x^2  ");
    expect(c.store.getState().busy).toBe(true);
    expect(f.pending[0]!.prompt.endsWith("<<<YEU_CAU>>>\n\nVẽ y = x^2")).toBe(true);
    f.answer(PLAN);
    await sent;
    expect(f.commits).toHaveLength(1);
    expect(currentBoard(f.commits[0]!).graphs).toHaveLength(1);
    expect(currentBoard(f.commits[0]!).texts).toHaveLength(1);
    const [user, reply] = c.store.getState().entries;
    expect(user).toEqual({ kind: "user", text: "Vẽ y = x^2" });
    expect(reply).toMatchObject({
      kind: "assistant",
      text: "Đã làm xong.",
      cards: [{ title: "Vẽ đồ thị" }, { title: "Thêm chữ" }],
      rejected: [{ tool: "rm", reason: 'Công cụ "rm" không có trong danh sách' }],
      meta: "OpenAI (khoá API) · 1.2 s",
    });
    expect(c.store.getState().busy).toBe(false);
  });

  it("places nothing when the page changed during the wait, and says so", async () => {
    const f = fakeHost(lesson("les_a"));
    const c = createConversation(f.host);
    const sent = c.send("Vẽ đồ thị");
    f.show(goToPage(f.host.doc(), 1));
    f.answer(PLAN);
    await sent;
    expect(f.commits).toEqual([]);
    const last = c.store.getState().entries.at(-1)!;
    expect(last.kind === "error" && last.error.message).toBe(PAGE_CHANGED);
  });

  it("drops a late answer after another lesson was opened", async () => {
    // The answer was on its way when the cancel reached the core.
    const f = fakeHost(lesson("les_a"), false);
    const c = createConversation(f.host);
    const sent = c.send("Vẽ đồ thị");
    f.show(lesson("les_b"));
    c.follow("les_b");
    f.answer(PLAN);
    await sent;
    expect(f.commits).toEqual([]);
    expect(c.store.getState().entries).toEqual([]);
  });

  it("shows errors as entries but nothing for a cancelled request", async () => {
    const f = fakeHost(lesson("les_a"));
    const c = createConversation(f.host);
    const first = c.send("Một");
    await c.stop();
    await first;
    const second = c.send("Hai");
    f.pending.shift()!.reject(new AppError("E_NO_KEY", "Chưa có khoá API cho nhà cung cấp này", false));
    await second;
    expect(c.store.getState().entries.map((e) => e.kind)).toEqual(["user", "user", "error"]);
  });

  it("keeps the 61 most recent entries and ignores sends while busy", async () => {
    const f = fakeHost(lesson("les_a"));
    const c = createConversation(f.host);
    for (let i = 0; i < 40; i++) {
      const sent = c.send(`câu ${i}`);
      void c.send("bỏ qua khi đang bận");
      f.answer(`trả lời ${i}`);
      await sent;
    }
    const entries = c.store.getState().entries;
    expect(entries).toHaveLength(MAX_ENTRIES);
    expect(entries.at(-1)).toMatchObject({ kind: "assistant", text: "trả lời 39" });
    expect(entries.some((e) => e.kind === "user" && e.text === "bỏ qua khi đang bận")).toBe(false);
  });
});

describe("the AI service", () => {
  function fakeClient() {
    const calls: [string, Record<string, unknown>][] = [];
    const waiting: ((v: unknown) => void)[] = [];
    const client = {
      call: (name: string, args: Record<string, unknown>) => {
        calls.push([name, args]);
        if (name === "ai_ask") return new Promise((resolve) => waiting.push(resolve));
        return Promise.resolve(true);
      },
    } as unknown as CommandClient;
    return { client, calls, waiting };
  }
  const picture = async () => new Uint8Array([137, 80, 78, 71]);

  it("cancels the running question when a new one is asked, and forgets a question once it ends", async () => {
    const f = fakeClient();
    const ai = createAiService(f.client, picture);
    void ai.ask("openai", "explain", "một", null);
    const second = ai.ask("gemini", "command", "hai", null);
    await flush();
    const asks = f.calls.filter(([n]) => n === "ai_ask").map(([, a]) => (a as { req: { requestId: string; model: string } }).req);
    expect(asks).toHaveLength(2);
    expect(asks[0]!.requestId).toMatch(/^ai_/);
    expect(asks[1]!.model).toBe("gemini-2.5-flash");
    expect(f.calls.filter(([n]) => n === "ai_cancel")).toEqual([["ai_cancel", { requestId: asks[0]!.requestId }]]);
    f.waiting[1]!({ text: "ok" });
    await second;
    await ai.cancel();
    expect(f.calls.filter(([n]) => n === "ai_cancel")).toHaveLength(1);
  });

  it("refuses a blank question without a picture, and sends the picture as base64", async () => {
    const f = fakeClient();
    const ai = createAiService(f.client, picture);
    await expect(ai.ask("openai", "explain", "  ", null)).rejects.toMatchObject({ code: "E_INPUT", message: "Hãy nhập câu hỏi hoặc khoanh vùng cần hỏi." });
    expect(await ai.selectionImage([])).toBeNull();
    const image = await ai.selectionImage([{ id: "s", tool: "pen", color: "#000", width: 2, layer: "base", bbox: [0, 0, 1, 1], points: [0, 0, 0.5] }]);
    expect(image).toBe("iVBORw==");
    void ai.ask("openai", "explain", "", image);
    await flush();
    expect(f.calls.at(-1)![0]).toBe("ai_ask");
  });
});
