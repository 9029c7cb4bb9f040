// How a command reaches its answerer: the core over loopback HTTP, or the in-memory preview.

export type UploadHeaders = Record<string, string>;

export interface Transport {
  /** Sends one command with a JSON argument object; resolves with the JSON value or raw bytes. */
  call(name: string, args: object): Promise<unknown>;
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

/**
 * The body as text, decoded piece by piece while it arrives. A lesson's reply is megabytes; this
 * overlaps decoding with the transfer, and the pieces without non-ASCII text stay one-byte strings,
 * which parse faster than the one two-byte string `response.text()` makes of the whole.
 */
async function bodyText(response: Response): Promise<string> {
  if (!response.body) return response.text();
  const reader = response.body.getReader();
  const decoder = new TextDecoder();
  let text = "";
  for (;;) {
    const { done, value } = await reader.read();
    if (done) return text + decoder.decode();
    text += decoder.decode(value, { stream: true });
  }
}

/** Reads one reply of the core: 200 JSON or bytes, 422 error record, anything else a refusal. */
export async function readReply(response: Response): Promise<unknown> {
  if (response.ok) {
    const type = response.headers.get("content-type") ?? "";
    if (type.startsWith("application/octet-stream")) {
      return new Uint8Array(await response.arrayBuffer());
    }
    const text = await bodyText(response);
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

  call(name: string, args: object): Promise<unknown> {
    return this.post(`/ipc/${name}`, JSON.stringify(args), { "Content-Type": "application/json" });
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

  protected async post(path: string, body: BodyInit, headers: Record<string, string>): Promise<unknown> {
    const response = await this.fetchFn(`${this.base}${path}`, {
      method: "POST",
      headers: { ...headers, [TOKEN_HEADER]: this.token },
      body,
    });
    return readReply(response);
  }

  protected async get(path: string): Promise<Response> {
    const response = await this.fetchFn(`${this.base}${path}`, {
      headers: { [TOKEN_HEADER]: this.token },
    });
    if (!response.ok) await readReply(response);
    return response;
  }
}
