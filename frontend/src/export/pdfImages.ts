// Pictures in PDFs, each embedded once: JPEG and 8-bit RGB or grey PNG passed through as they are
// (PNG's own compressed data, read with the PNG predictor), anything else decoded and written as
// compressed RGB with its transparency as a soft mask.
import type { PDFDocument, PDFRef } from "pdf-lib";

export interface PngHeader {
  width: number;
  height: number;
  bitDepth: number;
  colorType: number;
  interlaced: boolean;
  /** The IDAT chunks' data, concatenated: one zlib stream. */
  data: Uint8Array;
}

const PNG_SIGNATURE = [137, 80, 78, 71, 13, 10, 26, 10];

/** The header and image data of a PNG; null when the bytes are not a whole PNG. */
export function readPng(bytes: Uint8Array): PngHeader | null {
  if (bytes.length < 8 || PNG_SIGNATURE.some((b, i) => bytes[i] !== b)) return null;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const parts: Uint8Array[] = [];
  let header: Omit<PngHeader, "data"> | null = null;
  let total = 0;
  for (let at = 8; at + 12 <= bytes.length; ) {
    const length = view.getUint32(at);
    const type = String.fromCharCode(...bytes.subarray(at + 4, at + 8));
    const start = at + 8;
    if (start + length + 4 > bytes.length) return null;
    if (type === "IHDR" && length >= 13) {
      header = {
        width: view.getUint32(start),
        height: view.getUint32(start + 4),
        bitDepth: bytes[start + 8],
        colorType: bytes[start + 9],
        interlaced: bytes[start + 12] !== 0,
      };
    } else if (type === "IDAT") {
      parts.push(bytes.subarray(start, start + length));
      total += length;
    } else if (type === "IEND") {
      break;
    }
    at = start + length + 4;
  }
  if (!header || parts.length === 0 || header.width === 0 || header.height === 0) return null;
  const data = new Uint8Array(total);
  let at = 0;
  for (const part of parts) {
    data.set(part, at);
    at += part.length;
  }
  return { ...header, data };
}

/** Colour channels of a PNG that a PDF can take without decoding: 8-bit grey or RGB, not interlaced. */
export function passThroughColors(png: PngHeader): 1 | 3 | null {
  if (png.bitDepth !== 8 || png.interlaced) return null;
  return png.colorType === 2 ? 3 : png.colorType === 0 ? 1 : null;
}

/** Writes RGBA pixels as a compressed RGB picture, with a soft mask when any pixel is not opaque. */
export function embedPixels(doc: PDFDocument, rgba: Uint8ClampedArray | Uint8Array, width: number, height: number): PDFRef {
  const n = width * height;
  const rgb = new Uint8Array(3 * n);
  const alpha = new Uint8Array(n);
  let opaque = true;
  for (let i = 0; i < n; i++) {
    rgb[3 * i] = rgba[4 * i];
    rgb[3 * i + 1] = rgba[4 * i + 1];
    rgb[3 * i + 2] = rgba[4 * i + 2];
    alpha[i] = rgba[4 * i + 3];
    if (alpha[i] !== 255) opaque = false;
  }
  const { context } = doc;
  const image = { Type: "XObject", Subtype: "Image", Width: width, Height: height, BitsPerComponent: 8 };
  const mask = opaque ? undefined : context.register(context.flateStream(alpha, { ...image, ColorSpace: "DeviceGray" }));
  return context.register(context.flateStream(rgb, { ...image, ColorSpace: "DeviceRGB", ...(mask ? { SMask: mask } : {}) }));
}

async function decodePixels(bytes: Uint8Array, mime: string): Promise<{ data: Uint8ClampedArray; width: number; height: number } | null> {
  const bitmap = await createImageBitmap(new Blob([bytes as BlobPart], { type: mime }));
  const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
  const g = canvas.getContext("2d");
  if (!g) return null;
  g.drawImage(bitmap, 0, 0);
  bitmap.close();
  return { data: g.getImageData(0, 0, canvas.width, canvas.height).data, width: canvas.width, height: canvas.height };
}

/** Embeds a stored picture; null when it cannot be read (the page goes without it). */
export async function embedPicture(doc: PDFDocument, bytes: Uint8Array, mime: string): Promise<PDFRef | null> {
  try {
    if (bytes[0] === 0xff && bytes[1] === 0xd8) return (await doc.embedJpg(bytes)).ref;
    const png = readPng(bytes);
    const colors = png && passThroughColors(png);
    if (png && colors) {
      const { context } = doc;
      return context.register(
        context.stream(png.data, {
          Type: "XObject",
          Subtype: "Image",
          Width: png.width,
          Height: png.height,
          BitsPerComponent: 8,
          ColorSpace: colors === 3 ? "DeviceRGB" : "DeviceGray",
          Filter: "FlateDecode",
          DecodeParms: { Predictor: 15, Colors: colors, BitsPerComponent: 8, Columns: png.width },
        }),
      );
    }
    const pixels = await decodePixels(bytes, mime);
    return pixels ? embedPixels(doc, pixels.data, pixels.width, pixels.height) : null;
  } catch {
    return null;
  }
}
