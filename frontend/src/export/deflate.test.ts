import { inflateSync } from "node:zlib";
import { describe, expect, it } from "vitest";
import { deflateStream } from "./deflate";

describe("content deflating", () => {
  it("gives back every chunk written, in order, each write settling as the compressor takes it in", async () => {
    const deflate = deflateStream();
    const chunks = Array.from({ length: 40 }, (_, k) => new TextEncoder().encode(`${k} `.repeat(2000 + k)));
    for (const chunk of chunks) await deflate.write(chunk);
    const inflated = inflateSync(await deflate.end());
    expect(inflated.toString("latin1")).toBe(chunks.map((c) => new TextDecoder().decode(c)).join(""));
  });
});
