import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { BrowserTransport, type BrowserFiles } from "./browserTransport";
import { CommandClient } from "./commandClient";

const TOKEN = "cd".repeat(32);
let server: Server;
let base: string;
let requests: Array<{ method: string; path: string; headers: Record<string, unknown>; body: Buffer }>;
const written = new Map<string, Buffer>();

// A loopback stand-in for the core's transfer endpoints and the two writing commands.
beforeAll(async () => {
  server = createServer((req, res) => {
    const chunks: Buffer[] = [];
    req.on("data", (c: Buffer) => chunks.push(c));
    req.on("end", () => {
      const body = Buffer.concat(chunks);
      const path = req.url ?? "";
      requests.push({ method: req.method ?? "", path, headers: req.headers, body });
      const json = (status: number, value: unknown) => {
        res.writeHead(status, { "Content-Type": "application/json" });
        res.end(JSON.stringify(value));
      };
      if (req.headers["x-tavella-token"] !== TOKEN) return json(401, null);
      if (path === "/transfer/upload") {
        return json(200, { token: "r1", name: decodeURIComponent(String(req.headers["x-file-name"])), ext: "pdf", size: body.length });
      }
      if (path === "/transfer/save-slot") {
        const { defaultName } = JSON.parse(body.toString()) as { defaultName: string };
        return json(200, { token: `w-${defaultName}`, name: defaultName, ext: "pdf", size: 0 });
      }
      if (path === "/ipc/file_write_picked") {
        const token = String(req.headers["x-token"]);
        if (token.includes("full")) return json(422, { code: "E_FULL", message: "", retryable: true });
        written.set(token, body);
        return json(200, null);
      }
      if (path.startsWith("/transfer/download/")) {
        const content = written.get(decodeURIComponent(path.slice("/transfer/download/".length)));
        if (!content) return json(404, null);
        res.writeHead(200, { "Content-Type": "application/octet-stream" });
        return res.end(content);
      }
      json(404, null);
    });
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
});

afterAll(() => new Promise<void>((resolve) => server.close(() => resolve())));

let chosen: File | null;
let accepts: string[];
/** Every download handed to the browser, read out once its bytes are in. */
let deliveries: Array<Promise<{ name: string; bytes: number[] }>>;

const files: BrowserFiles = {
  choose: async (accept) => {
    accepts.push(accept);
    return chosen;
  },
  deliver: (content, name) => {
    deliveries.push(content.arrayBuffer().then((b) => ({ name, bytes: [...new Uint8Array(b)] })));
  },
};

beforeEach(() => {
  requests = [];
  accepts = [];
  deliveries = [];
  chosen = null;
});

const client = () => new CommandClient(new BrowserTransport({ base, token: TOKEN }, files));

describe("browser picks", () => {
  it("uploads the chosen file with its kind and encoded name, streamed rather than copied", async () => {
    // A file whose contents cannot be copied into page memory still uploads.
    class StreamOnly extends File {
      override arrayBuffer(): Promise<ArrayBuffer> {
        throw new Error("copied into page memory");
      }
    }
    chosen = new StreamOnly([new Uint8Array([37, 80, 68, 70])], "Bài 1.pdf");
    const picked = await client().call("file_pick_open", { kind: "pdf" });
    expect(picked).toEqual({ token: "r1", name: "Bài 1.pdf", ext: "pdf", size: 4 });
    expect(accepts).toEqual([".pdf"]);
    const upload = requests[0]!;
    expect(upload.headers["x-kind"]).toBe("pdf");
    expect(upload.headers["content-type"]).toBe("application/octet-stream");
    expect([...upload.body]).toEqual([37, 80, 68, 70]);
  });

  it("answers a cancelled choice with null and sends nothing", async () => {
    expect(await client().call("file_pick_open", { kind: "image" })).toBeNull();
    expect(accepts).toEqual([".png,.jpg,.jpeg,.gif,.webp"]);
    expect(requests).toEqual([]);
  });

  it("downloads a save slot once, after the write succeeds", async () => {
    const c = client();
    const slot = await c.call("file_pick_save", { kind: "pdf", defaultName: "a.pdf" });
    expect(slot?.token).toBe("w-a.pdf");
    await c.upload("file_write_picked", new Uint8Array([1, 2]), { "x-token": slot!.token });
    await c.upload("file_write_picked", new Uint8Array([3]), { "x-token": slot!.token });
    expect(await Promise.all(deliveries)).toEqual([{ name: "a.pdf", bytes: [1, 2] }]);
    expect(requests.filter((r) => r.path.startsWith("/transfer/download/"))).toHaveLength(1);
  });

  it("offers no download when the write fails", async () => {
    const c = client();
    const slot = await c.call("file_pick_save", { kind: "pdf", defaultName: "full.pdf" });
    const error = await c.upload("file_write_picked", new Uint8Array([1]), { "x-token": slot!.token }).catch((e: unknown) => e);
    expect(error).toMatchObject({ code: "E_FULL", retryable: true });
    expect(requests.some((r) => r.path.startsWith("/transfer/download/"))).toBe(false);
    expect(deliveries).toEqual([]);
  });
});
