// How a command reaches its answerer: the core over loopback HTTP, or the in-memory preview.

export type UploadHeaders = Record<string, string>;

/**
 * Takes the first elements of a list reply while the rest is still arriving: a long list's first
 * page can be shown before the whole list has arrived and been decoded and parsed. Reading goes
 * on once the promise `take` returns has settled.
 */
export interface ListHead<T = unknown> {
  count: number;
  take(items: T[]): Promise<void> | void;
}

export interface Transport {
  /**
   * Sends one command with a JSON argument object; resolves with the JSON value or raw bytes.
   * For a command answering a list, `head` may be given the list's first elements early.
   */
  call(name: string, args: object, head?: ListHead): Promise<unknown>;
  /** Sends one command whose JSON argument object is already encoded (see `encodeArgs`). */
  send(name: string, body: Blob): Promise<unknown>;
  /** Sends one command whose body is raw bytes, with its named headers. */
  upload(name: string, body: Uint8Array, headers: UploadHeaders): Promise<unknown>;
}

export type FetchFn = typeof fetch;

/** A failure that carries no error record of its own (transport refusals, decoding texts). */
export class TransportFailure extends Error {
  constructor(readonly status: number, text: string) {
    super(`HTTP ${status}: ${text}`);
  }
}

export const TOKEN_HEADER = "x-tavella-token";

const [QUOTE, BACKSLASH, COMMA] = [0x22, 0x5c, 0x2c];
const [OPEN_BRACE, CLOSE_BRACE, OPEN_BRACKET, CLOSE_BRACKET] = [0x7b, 0x7d, 0x5b, 0x5d];

/**
 * Finds where the first `count` elements of a JSON array text end while the text grows: the
 * comma after the count-th element at the array's own level, strings and nested values skipped.
 */
export class ArrayHeadScan {
  private at = 0;
  private depth = 0;
  private inString = false;
  private escaped = false;
  private elements = 0;

  constructor(private readonly count: number) {}

  /** The index of that comma in `text` (the text of the last call, grown), or -1 while not there. */
  end(text: string): number {
    for (; this.at < text.length; this.at++) {
      const c = text.charCodeAt(this.at);
      if (this.inString) {
        if (this.escaped) this.escaped = false;
        else if (c === BACKSLASH) this.escaped = true;
        else if (c === QUOTE) this.inString = false;
      } else if (c === QUOTE) this.inString = true;
      else if (c === OPEN_BRACE || c === OPEN_BRACKET) this.depth++;
      else if (c === CLOSE_BRACE || c === CLOSE_BRACKET) this.depth--;
      else if (c === COMMA && this.depth === 1 && ++this.elements === this.count) return this.at;
    }
    return -1;
  }
}

/**
 * Pieces are decoded in slices of this size and joined once at the end: Chromium decodes a
 * megabyte piece many times slower than the same bytes in slices, and parses one flat text
 * faster than a chain of pieces.
 */
const SLICE_BYTES = 64 * 1024;

/**
 * The body as text, decoded while it arrives, so that decoding a reply of megabytes overlaps its
 * transfer. With a `head`, the list's first elements are handed over as soon as their text is in,
 * unless nothing more is left to read.
 */
async function bodyText(response: Response, head?: ListHead): Promise<string> {
  if (!response.body) return response.text();
  const reader = response.body.getReader();
  const decoder = new TextDecoder();
  const length = Number(response.headers.get("content-length"));
  const parts: string[] = [];
  let scan = head ? new ArrayHeadScan(head.count) : null;
  let front = "";
  let received = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) {
      parts.push(decoder.decode());
      return parts.join("");
    }
    received += value.length;
    for (let at = 0; at < value.length; at += SLICE_BYTES) {
      parts.push(decoder.decode(value.subarray(at, at + SLICE_BYTES), { stream: true }));
      if (!scan) continue;
      front += parts.at(-1);
      const end = scan.end(front);
      if (end < 0) continue;
      scan = null;
      const more = at + SLICE_BYTES < value.length || received < length;
      if (head && more) await head.take(JSON.parse(front.slice(0, end) + "]") as unknown[]);
    }
  }
}

/**
 * Reads one reply of the core: 200 JSON or bytes, 422 error record, anything else a refusal.
 * `head` is offered the first elements of a list reply (see `ListHead`).
 */
export async function readReply(response: Response, head?: ListHead): Promise<unknown> {
  if (response.ok) {
    const type = response.headers.get("content-type") ?? "";
    if (type.startsWith("application/octet-stream")) {
      return new Uint8Array(await response.arrayBuffer());
    }
    const text = await bodyText(response, head);
    return text === "" ? null : JSON.parse(text);
  }
  const text = await response.text();
  // The core answers an AppError with 422 and its JSON form; the conversion parses it.
  if (response.status === 422) throw text;
  throw new TransportFailure(response.status, text);
}

export interface HttpOptions {
  /** Origin of the core, for example "http://127.0.0.1:40123"; "" for the page's own origin. */
  base: string;
  token: string;
  fetch?: FetchFn;
}

/** The core's `/ipc` endpoint, used by the desktop window and by a browser alike. */
export class HttpTransport implements Transport {
  protected readonly base: string;
  protected readonly token: string;
  protected readonly fetchFn: FetchFn;

  constructor(options: HttpOptions) {
    this.base = options.base;
    this.token = options.token;
    this.fetchFn = options.fetch ?? ((input, init) => fetch(input, init));
  }

  call(name: string, args: object, head?: ListHead): Promise<unknown> {
    return this.post(`/ipc/${name}`, JSON.stringify(args), { "Content-Type": "application/json" }, head);
  }

  send(name: string, body: Blob): Promise<unknown> {
    return this.post(`/ipc/${name}`, body, { "Content-Type": "application/json" });
  }

  upload(name: string, body: Uint8Array, headers: UploadHeaders): Promise<unknown> {
    return this.post(`/ipc/${name}`, body as Uint8Array<ArrayBuffer>, {
      ...headers,
      "Content-Type": "application/octet-stream",
    });
  }

  protected async post(path: string, body: BodyInit, headers: Record<string, string>, head?: ListHead): Promise<unknown> {
    const response = await this.fetchFn(`${this.base}${path}`, {
      method: "POST",
      headers: { ...headers, [TOKEN_HEADER]: this.token },
      body,
    });
    return readReply(response, head);
  }

  protected async get(path: string): Promise<Response> {
    const response = await this.fetchFn(`${this.base}${path}`, {
      headers: { [TOKEN_HEADER]: this.token },
    });
    if (!response.ok) await readReply(response);
    return response;
  }
}
