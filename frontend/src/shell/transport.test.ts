import { createServer, type IncomingMessage, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppError } from "./appError";
import { CommandClient } from "./commandClient";
import { EscapedText } from "./encodedArgs";
import { ArrayHeadScan, HttpTransport, type FetchFn, type Transport } from "./transport";

interface Seen {
  path: string;
  headers: IncomingMessage["headers"];
  body: Buffer;
}

const TOKEN = "ab".repeat(32);
let server: Server;
let base: string;
const seen: Seen[] = [];

// A loopback server answering like the core: each path picks a reply.
const REPLIES: Record<string, [status: number, type: string, body: string | Buffer]> = {
  "/ipc/lesson_new_id": [200, "application/json", '"les_0123456789abcdef0123"'],
  "/ipc/trash_list": [200, "application/json", "null"],
  "/ipc/asset_read": [200, "application/octet-stream", Buffer.from([1, 2, 255])],
  "/ipc/lesson_open": [422, "application/json", '{"code":"E_NOT_FOUND","message":"Không tìm thấy sổ","retryable":false,"detail":{"id":"les_x"}}'],
  "/ipc/library_list": [400, "text/plain", "library_list: missing or invalid key all"],
  "/ipc/folder_list": [404, "text/plain", "unknown command"],
  "/ipc/trash_purge_expired": [401, "text/plain", ""],
  "/ipc/lesson_save": [200, "application/json", '{"checksumSha256":"c","savedAtMs":5,"strokeCount":1}'],
  "/ipc/asset_put": [200, "application/json", '{"assetHash":"h","ext":"png","mime":"image/png","bytes":3}'],
  "/ipc/lesson_restore_prev": [200, "application/json", JSON.stringify(`{"title":"Bảng ${"x".repeat(70_000)}"}`)],
};
const PIECEWISE = "/ipc/lesson_restore_prev";

// A list of 40 lessons answering `library_search`, sent as its first 10 lessons and a few bytes
// more, then the rest once `sendRest` is called; `roster_list` answers 3 entries in one piece.
const LONG_LIST = Array.from({ length: 40 }, (_, i) => ({ id: `les_${i}`, title: `Bài ${i}: "A}, {B" \\ [${i}]` }));
const LONG_TEXT = Buffer.from(JSON.stringify(LONG_LIST));
const LONG_CUT = Buffer.from(JSON.stringify(LONG_LIST.slice(0, 10))).length + 5;
let sendRest!: () => void;
REPLIES["/ipc/roster_list"] = [200, "application/json", JSON.stringify(LONG_LIST.slice(0, 3))];

beforeAll(async () => {
  server = createServer((req, res) => {
    const chunks: Buffer[] = [];
    req.on("data", (c: Buffer) => chunks.push(c));
    req.on("end", () => {
      seen.push({ path: req.url ?? "", headers: req.headers, body: Buffer.concat(chunks) });
      const [status, type, body] = REPLIES[req.url ?? ""] ?? [500, "text/plain", "?"];
      if (req.url === "/ipc/library_search") {
        res.writeHead(200, { "Content-Type": "application/json", "Content-Length": LONG_TEXT.length });
        res.write(LONG_TEXT.subarray(0, LONG_CUT));
        sendRest = () => res.end(LONG_TEXT.subarray(LONG_CUT));
        return;
      }
      res.writeHead(status, { "Content-Type": type });
      if (req.url !== PIECEWISE) return void res.end(body);
      // Sent in two writes apart in time, cut inside the UTF-8 bytes of "ả".
      const bytes = Buffer.from(body);
      const cut = bytes.indexOf(Buffer.from("ả")) + 1;
      res.write(bytes.subarray(0, cut));
      setTimeout(() => res.end(bytes.subarray(cut)), 20);
    });
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
});

afterAll(() => new Promise<void>((resolve) => server.close(() => resolve())));

const client = () => new CommandClient(new HttpTransport({ base, token: TOKEN }));

describe("HTTP command client", () => {
  it("posts the arguments as JSON with the token and returns the JSON result", async () => {
    expect(await client().call("lesson_new_id")).toBe("les_0123456789abcdef0123");
    expect(await client().call("trash_list")).toBeNull();
    const request = seen.find((s) => s.path === "/ipc/lesson_new_id")!;
    expect(request.headers["x-tavella-token"]).toBe(TOKEN);
    expect(request.headers["content-type"]).toBe("application/json");
    expect(JSON.parse(request.body.toString())).toEqual({});
  });

  it("reads a reply that arrives in pieces, a character split between them", async () => {
    const text = await client().call("lesson_restore_prev", { id: "les_a" });
    expect(text).toBe(`{"title":"Bảng ${"x".repeat(70_000)}"}`);
  });

  it("returns raw byte replies as a byte array", async () => {
    const bytes = await client().call("asset_read", { lessonId: "les_a", hash: "h", ext: "png" });
    expect(bytes).toBeInstanceOf(Uint8Array);
    expect([...bytes]).toEqual([1, 2, 255]);
    expect(JSON.parse(seen.at(-1)!.body.toString())).toEqual({ lessonId: "les_a", hash: "h", ext: "png" });
  });

  it("sends a text given as escaped parts as one JSON string, the parts in order", async () => {
    const text = '{"title":"Bài \\"1\\"\n"}';
    const escaped = JSON.stringify(text).slice(1, -1);
    const parts = [escaped.slice(0, 5), new Blob([escaped.slice(5, 20)]), new Blob([new Blob([escaped.slice(20)])])];
    const receipt = await client().callEscaped("lesson_save", { id: "les_a", json: new EscapedText(parts), folderId: null });
    expect(receipt.savedAtMs).toBe(5);
    const request = seen.at(-1)!;
    expect(request.headers["x-tavella-token"]).toBe(TOKEN);
    expect(request.headers["content-type"]).toBe("application/json");
    expect(JSON.parse(request.body.toString())).toEqual({ id: "les_a", json: text, folderId: null });
  });

  it("sends an upload as the raw body with its named headers", async () => {
    const ref = await client().upload("asset_put", new Uint8Array([9, 8, 7]), { "x-lesson-id": "les_a", "x-ext": "png" });
    expect(ref.assetHash).toBe("h");
    const request = seen.at(-1)!;
    expect(request.headers["content-type"]).toBe("application/octet-stream");
    expect(request.headers["x-lesson-id"]).toBe("les_a");
    expect(request.headers["x-ext"]).toBe("png");
    expect([...request.body]).toEqual([9, 8, 7]);
  });

  it("turns a 422 reply into the core's AppError", async () => {
    const error = await client().call("lesson_open", { id: "les_x" }).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(AppError);
    expect(error).toMatchObject({ code: "E_NOT_FOUND", message: "Không tìm thấy sổ", retryable: false, detail: { id: "les_x" } });
  });

  it.each([
    ["a decoding refusal (400)", () => client().call("library_list", { folderId: null, all: false })],
    ["an unknown command (404)", () => client().call("folder_list")],
    ["a token refusal (401)", () => client().call("trash_purge_expired")],
    ["an unreachable core", () => new CommandClient(new HttpTransport({ base: "http://127.0.0.1:9", token: TOKEN })).call("folder_list")],
  ])("turns %s into the generic E_IO", async (_name, call) => {
    const error = await call().catch((e: unknown) => e);
    expect(error).toMatchObject({ name: "AppError", code: "E_IO", message: "Không đọc hoặc ghi được tệp. Hãy thử lại.", retryable: true });
  });
});

/** Fetches for real; `arrived` resolves once a reply's whole body has reached the page. */
function watchedFetch() {
  let done!: () => void;
  const arrived = new Promise<void>((resolve) => (done = resolve));
  const fetchFn: FetchFn = async (input, init) => {
    const response = await fetch(input, init);
    const [kept, watched] = response.body!.tee();
    void (async () => {
      const reader = watched.getReader();
      while (!(await reader.read()).done);
      done();
    })();
    return new Response(kept, { status: response.status, headers: response.headers });
  };
  return { fetchFn, arrived };
}

describe("the first elements of a list reply", () => {
  it("are handed over while the rest is on its way, and reading waits for the taker", async () => {
    let heads: unknown[][] = [];
    let finished = false;
    let finishedBeforeTaker: boolean | null = null;
    const { fetchFn, arrived } = watchedFetch();
    const whole = new CommandClient(new HttpTransport({ base, token: TOKEN, fetch: fetchFn }))
      .callList("library_search", { query: "bài" }, {
        count: 8,
        take: async (items) => {
          heads.push(items);
          sendRest();
          // The whole reply is in and every continuation has run: the list is still unfinished
          // because the taker is not done.
          await arrived;
          await new Promise((resolve) => setTimeout(resolve, 0));
          finishedBeforeTaker = finished;
        },
      })
      .then((list) => ((finished = true), list));
    expect(await whole).toEqual(LONG_LIST);
    expect(finishedBeforeTaker).toBe(false);
    expect(heads).toEqual([LONG_LIST.slice(0, 8)]);

    heads = [];
    expect(await client().callList("roster_list", { classLabel: "A" }, { count: 2, take: (items) => void heads.push(items) })).toEqual(LONG_LIST.slice(0, 3));
    expect(heads).toEqual([]);
  });

  it("end after the count-th element whatever its texts hold, however the text grows", () => {
    const items = [
      { title: 'a},{"b":1}', tags: ["x,y", "]"] },
      { title: 'quote \\" and "' },
      { title: "\\", nested: { list: [{ a: "}" }, [1, 2]] } },
      { title: "Đường tròn, ngoại tiếp [ { " },
      { title: "last" },
    ];
    const text = " [ " + items.map((item) => JSON.stringify(item)).join(" , ") + " ] ";
    for (const [count, step] of [[1, 1], [3, 7], [4, 1000], [5, 3]] as const) {
      const scan = new ArrayHeadScan(count);
      let end = -1;
      for (let length = step; end < 0 && length < text.length + step; length += step) end = scan.end(text.slice(0, length));
      if (count === items.length) expect(end).toBe(-1);
      else expect(JSON.parse(text.slice(0, end) + "]")).toEqual(items.slice(0, count));
    }
  });
});

describe("binary results", () => {
  it("accepts an array of numbers as well as a buffer", async () => {
    const numbers: Transport = { call: async () => [4, 5, 6], send: async () => null, upload: async () => null };
    const bytes = await new CommandClient(numbers).call("file_read_picked", { token: "t" });
    expect(bytes).toEqual(new Uint8Array([4, 5, 6]));
  });
});
