import { deflateSync } from "node:zlib";
import { PDFDocument, PDFName, PDFRawStream, type PDFRef } from "pdf-lib";
import { describe, expect, it } from "vitest";
import { embedPicture, passThroughColors, readPng } from "./pdfImages";

function chunk(type: string, data: Uint8Array): Uint8Array {
  const out = new Uint8Array(12 + data.length);
  new DataView(out.buffer).setUint32(0, data.length);
  out.set([...type].map((c) => c.charCodeAt(0)), 4);
  out.set(data, 8);
  return out;
}

/** A PNG of `width` × 1 pixels of one colour type, its data in two IDAT chunks. */
function png(width: number, colorType: number, bitDepth = 8, interlace = 0): Uint8Array {
  const ihdr = new Uint8Array(13);
  new DataView(ihdr.buffer).setUint32(0, width);
  new DataView(ihdr.buffer).setUint32(4, 1);
  ihdr.set([bitDepth, colorType, 0, 0, interlace], 8);
  const channels = colorType === 2 ? 3 : colorType === 6 ? 4 : 1;
  const data = deflateSync(new Uint8Array(1 + width * channels).fill(200));
  const half = data.length >> 1;
  const parts = [chunk("IHDR", ihdr), chunk("IDAT", data.subarray(0, half)), chunk("IDAT", data.subarray(half)), chunk("IEND", new Uint8Array())];
  return new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10, ...parts.flatMap((p) => [...p])]);
}

async function embedded(bytes: Uint8Array) {
  const doc = await PDFDocument.create();
  const ref = await embedPicture(doc, bytes, "image/png");
  return ref && (doc.context.lookup(ref as PDFRef) as PDFRawStream);
}

describe("pictures in PDFs", () => {
  it.each([
    ["RGB", 2, 3],
    ["grey", 0, 1],
  ])("passes an 8-bit %s PNG through: its own compressed data under the PNG predictor", async (_, colorType, colors) => {
    const bytes = png(5, colorType);
    const stream = await embedded(bytes);
    expect(stream).not.toBeNull();
    expect(stream!.dict.get(PDFName.of("Filter"))?.toString()).toBe("/FlateDecode");
    expect(stream!.dict.get(PDFName.of("DecodeParms"))?.toString().replace(/\s+/g, " ")).toContain(`/Predictor 15 /Colors ${colors} /BitsPerComponent 8 /Columns 5`);
    expect(stream!.contents).toEqual(readPng(bytes)!.data);
  });

  it.each([
    ["an interlaced PNG", png(5, 2, 8, 1)],
    ["a 16-bit PNG", png(5, 2, 16)],
    ["a PNG with transparency", png(5, 6)],
  ])("decodes %s instead of passing it through", (_, bytes) => {
    const header = readPng(bytes)!;
    expect(header.width).toBe(5);
    expect(passThroughColors(header)).toBeNull();
  });

  it.each([
    ["cut short", png(5, 2).subarray(0, 40)],
    ["not a PNG", new Uint8Array([1, 2, 3, 4, 5, 6, 7, 8, 9])],
  ])("reads no header from bytes %s, and the page goes without the picture", async (_, bytes) => {
    expect(readPng(bytes)).toBeNull();
    // Without a browser nothing can decode it: left out, not a failure.
    expect(await embedded(bytes)).toBeNull();
  });
});
