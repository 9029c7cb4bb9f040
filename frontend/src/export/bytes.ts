// A growing buffer of ASCII bytes for PDF content: integers written digit by digit, no strings
// built per number, so that pages of thousands of strokes are written quickly and compactly.

export class ByteWriter {
  private buf: Uint8Array<ArrayBuffer>;
  private at = 0;

  constructor(size = 1 << 16) {
    this.buf = new Uint8Array(size);
  }

  get length(): number {
    return this.at;
  }

  private room(n: number): void {
    if (this.at + n <= this.buf.length) return;
    const next = new Uint8Array(Math.max(this.buf.length * 2, this.at + n));
    next.set(this.buf.subarray(0, this.at));
    this.buf = next;
  }

  /** An integer (rounded; not-a-number as 0) and a space. */
  int(value: number): this {
    let n = Math.round(value);
    if (!Number.isFinite(n)) n = 0;
    this.room(24);
    const buf = this.buf;
    if (n < 0) {
      buf[this.at++] = 45;
      n = -n;
    }
    let digits = 1;
    for (let p = 10; p <= n; p *= 10) digits++;
    let at = this.at + digits;
    this.at = at + 1;
    buf[at] = 32;
    do {
      const q = Math.floor(n / 10);
      buf[--at] = 48 + n - 10 * q;
      n = q;
    } while (n > 0);
    return this;
  }

  /** A number with at most four decimals and a space. */
  dec(value: number): this {
    const v = Math.round((Number.isFinite(value) ? value : 0) * 1e4) / 1e4;
    return this.text(`${Object.is(v, -0) ? 0 : v} `);
  }

  /** ASCII text as it is. */
  text(value: string): this {
    this.room(value.length);
    for (let i = 0; i < value.length; i++) this.buf[this.at++] = value.charCodeAt(i) & 0x7f;
    return this;
  }

  /** An operator and the end of its line. */
  op(name: string): this {
    return this.text(name).text("\n");
  }

  bytes(value: Uint8Array): this {
    this.room(value.length);
    this.buf.set(value, this.at);
    this.at += value.length;
    return this;
  }

  /** The bytes written so far (a view, valid until the next write). */
  view(): Uint8Array {
    return this.buf.subarray(0, this.at);
  }

  /**
   * The bytes written so far, and a fresh buffer of the same size for what follows: the taken
   * bytes are not copied, so that they can be handed to a worker whole.
   */
  take(): Uint8Array<ArrayBuffer> {
    const out = this.buf.subarray(0, this.at);
    this.buf = new Uint8Array(this.buf.length);
    this.at = 0;
    return out;
  }

  clear(): void {
    this.at = 0;
  }
}
