import { describe, expect, it } from "vitest";
import { ByteWriter } from "./bytes";

const written = (write: (out: ByteWriter) => void) => {
  const out = new ByteWriter(4);
  write(out);
  return new TextDecoder().decode(out.view());
};

describe("content bytes", () => {
  it.each([
    [0, "0 "],
    [-0, "0 "],
    [-0.4, "0 "],
    [0.5, "1 "],
    [-1.5, "-1 "],
    [-2.5001, "-3 "],
    [999.5, "1000 "],
    [99999.5, "100000 "],
    [-128000, "-128000 "],
    [2 ** 40, "1099511627776 "],
    [Number.NaN, "0 "],
    [Number.POSITIVE_INFINITY, "0 "],
  ])("writes the integer of %d as %j", (value, text) => {
    expect(written((out) => out.int(value))).toBe(text);
  });

  it.each([
    [0.5, "0.5 "],
    [1 / 3, "0.3333 "],
    [9.99995, "10 "],
    [0.99995, "1 "],
    [-0.00004, "0 "],
    [1e-9, "0 "],
    [-1.25, "-1.25 "],
    [Number.NaN, "0 "],
  ])("writes %d with at most four decimals as %j", (value, text) => {
    expect(written((out) => out.dec(value))).toBe(text);
  });

  it("grows past its first size, and keeps taken bytes as they were while writing goes on", () => {
    const out = new ByteWriter(4);
    out.text("0123456789");
    const taken = out.take();
    out.text("abcdefghij");
    expect(new TextDecoder().decode(taken)).toBe("0123456789");
    expect(new TextDecoder().decode(out.view())).toBe("abcdefghij");
  });
});
