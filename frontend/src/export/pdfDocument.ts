// Assembles an exported PDF: pdf-lib holds the structure, metadata, fonts and pictures; each
// page's content is written as bytes by the page surface and deflated as it is written.
import fontkit from "@pdf-lib/fontkit";
import { PDFDocument, PDFName, type PDFRef } from "pdf-lib";
import type { Box } from "../board/geometry";
import { ByteWriter } from "./bytes";
import { deflater } from "./deflate";
import { FACE_NAMES, pickFace, type Face, type FaceName } from "./fonts";
import { asciiTitle } from "./names";
import { pdfPageSize, type ExportPage } from "./pageBox";
import { EXPORT_SANS, paintPage, type PageTarget, type PaintOptions } from "./pagePainter";
import type { SearchText, StoredPicture } from "./painters";
import { embedPicture, embedPixels } from "./pdfImages";
import { PdfSurface, type WriterResources } from "./pdfSurface";
import { paintSheetPage, SHEET, type SheetPage } from "./studySheet";


export interface PdfInput {
  title: string;
  /** Set when the lesson uses dataset models. */
  subject: string | null;
  pages: ExportPage[];
  /** The study sheet's pages, laid out; null without a sheet. */
  sheet: SheetPage[] | null;
  /** Pictures by key (backgrounds, image items, 3D views). */
  pictures: ReadonlyMap<string, StoredPicture>;
  faces: Record<FaceName, Face>;
  options: PaintOptions;
  searchTexts(page: ExportPage): SearchText[];
  /** Made ready beside the writing, before `page` is painted (the stroke outlines made in a worker). */
  prepare(page: ExportPage): Promise<void>;
  /** Told before page k of n is written. */
  progress(k: number, n: number): void;
  /** Lets other work run: resolved after the page has had a chance to paint a frame. */
  pause(): Promise<void>;
}

/** Content bytes handed to the compressor at a time. */
const CHUNK = 1 << 18;
/** Time one slice of writing may take before other work runs. */
const SLICE_MS = 12;
/** Canvas-only items are pictures at this many pixels per board unit. */
const PICTURE_SCALE = 2;
const PICTURE_MAX_SIDE = 4096;
const FONT_FEATURES = { liga: false, clig: false, dlig: false };

/** Resource names of one document, shared by all its pages. */
class Resources implements WriterResources {
  readonly fontsUsed = new Set<FaceName>();
  readonly states = new Map<string, { kind: "ca" | "CA"; alpha: number }>();
  readonly xobjects = new Map<string, PDFRef>();
  private readonly pictureNames = new Map<string, string>();

  constructor(
    private readonly doc: PDFDocument,
    private readonly faces: Record<FaceName, Face>,
  ) {}

  font(css: string) {
    const { face, size } = pickFace(css);
    this.fontsUsed.add(face);
    return { name: `F${FACE_NAMES.indexOf(face) + 1}`, face: this.faces[face], size };
  }

  opacity(kind: "ca" | "CA", alpha: number): string {
    const name = `${kind === "ca" ? "Fa" : "Sa"}${Math.round(alpha * 100)}`;
    this.states.set(name, { kind, alpha });
    return name;
  }

  /** Registers a picture under a new name. */
  add(ref: PDFRef): string {
    const name = `Im${this.xobjects.size + 1}`;
    this.xobjects.set(name, ref);
    return name;
  }

  setPicture(key: string, ref: PDFRef): void {
    this.pictureNames.set(key, this.add(ref));
  }

  picture(key: string): string | undefined {
    return this.pictureNames.get(key);
  }

  /** Paints on a canvas of the box at twice its size and embeds the pixels. */
  raster(box: Box, paint: (g: CanvasRenderingContext2D) => void): { name: string; width: number; height: number } | null {
    const w = Math.max(1, box[2] - box[0]), h = Math.max(1, box[3] - box[1]);
    const k = Math.min(PICTURE_SCALE, PICTURE_MAX_SIDE / Math.max(w, h));
    const canvas = new OffscreenCanvas(Math.max(1, Math.ceil(w * k)), Math.max(1, Math.ceil(h * k)));
    const g = canvas.getContext("2d") as unknown as CanvasRenderingContext2D | null;
    if (!g) return null;
    g.setTransform(k, 0, 0, k, -box[0] * k, -box[1] * k);
    paint(g);
    const pixels = g.getImageData(0, 0, canvas.width, canvas.height);
    return { name: this.add(embedPixels(this.doc, pixels.data, canvas.width, canvas.height)), width: w, height: h };
  }

  textPicture(text: string, css: string, color: string) {
    const { size } = pickFace(css);
    const font = css.replace(/"Tavella (Sans|Serif)",\s*/g, "");
    const measure = new OffscreenCanvas(1, 1).getContext("2d");
    if (!measure) return null;
    measure.font = font;
    const m = measure.measureText(text);
    const ascent = Math.ceil(m.actualBoundingBoxAscent || size), descent = Math.ceil(m.actualBoundingBoxDescent || size * 0.3);
    const width = Math.max(1, Math.ceil(m.width));
    const picture = this.raster([0, 0, width, ascent + descent], (g) => {
      g.font = font;
      g.fillStyle = color;
      g.fillText(text, 0, ascent);
    });
    return picture && { ...picture, ascent };
  }

  /** The one resource dictionary every page refers to, with the fonts embedded whole. */
  async dictionary(): Promise<PDFRef> {
    const { context } = this.doc;
    const fonts: Record<string, PDFRef> = {};
    for (const face of this.fontsUsed) {
      const embedded = await this.doc.embedFont(this.faces[face].bytes, { subset: false, features: FONT_FEATURES });
      fonts[`F${FACE_NAMES.indexOf(face) + 1}`] = embedded.ref;
    }
    const states: Record<string, PDFRef> = {};
    for (const [name, { kind, alpha }] of this.states) states[name] = context.register(context.obj({ Type: "ExtGState", [kind]: alpha }));
    return context.register(context.obj({ Font: fonts, ExtGState: states, XObject: Object.fromEntries(this.xobjects) }));
  }
}

/**
 * Writes the content of one page through `paint`, deflated beside the writing as it goes.
 * Resolves once written, to the deflated bytes to come: the next page is written meanwhile.
 */
async function pageContent(
  surface: (out: ByteWriter) => PdfSurface,
  paint: (g: PdfSurface) => Iterable<void>,
  pause: () => Promise<void>,
): Promise<{ deflated: Promise<Uint8Array> }> {
  const deflate = deflater();
  const out = new ByteWriter(CHUNK + (1 << 16));
  const g = surface(out);
  let sliceStart = performance.now();
  for (const _ of paint(g)) {
    if (out.length >= CHUNK) await deflate.write(out.take());
    if (performance.now() - sliceStart >= SLICE_MS) {
      await pause();
      sliceStart = performance.now();
    }
  }
  await deflate.write(out.take());
  const deflated = deflate.end();
  // Awaited when the pages are put together; marked handled so that a failure meanwhile is not reported twice.
  deflated.catch(() => undefined);
  return { deflated };
}

/** Searchable texts: invisible (opacity 0.01), in ASCII, at the item's first line. */
function paintSearchTexts(g: PdfSurface, texts: readonly SearchText[]): void {
  if (texts.length === 0) return;
  g.save();
  g.globalAlpha = 0.01;
  g.fillStyle = "#000000";
  g.textAlign = "left";
  for (const text of texts) {
    g.font = `${Math.max(6, 0.6 * text.fontSize)}px ${EXPORT_SANS}`;
    g.fillText(asciiTitle(text.text), text.x, text.y + text.fontSize);
  }
  g.restore();
}

function paintSubject(g: PdfSurface, subject: string, height: number): void {
  g.save();
  g.fillStyle = "rgb(89, 102, 120)";
  g.font = `8px ${EXPORT_SANS}`;
  g.textAlign = "left";
  g.fillText(subject, 16, height - 10);
  g.restore();
}

export async function writePdf(input: PdfInput): Promise<Uint8Array> {
  const doc = await PDFDocument.create();
  doc.registerFontkit(fontkit);
  doc.setTitle(asciiTitle(input.title));
  doc.setProducer("Tavella");
  doc.setCreator("Tavella");
  if (input.subject) doc.setSubject(input.subject);
  const resources = new Resources(doc, input.faces);
  for (const [key, picture] of input.pictures) {
    const ref = await embedPicture(doc, picture.bytes, picture.mime);
    if (ref) resources.setPicture(key, ref);
  }
  const total = input.pages.length + (input.sheet?.length ?? 0);
  const pages = [];
  // Every page is asked for at once; each is awaited just before it is painted.
  const prepared = input.pages.map((page) => input.prepare(page));
  for (const p of prepared) p.catch(() => undefined);
  let k = 0;
  for (const page of input.pages) {
    await prepared[k];
    input.progress(++k, total);
    const size = pdfPageSize(page.width, page.height);
    const pdfPage = doc.addPage([size.width, size.height]);
    const content = await pageContent(
      (out) => new PdfSurface(out, resources, size.scale, size.height),
      function* (g) {
        const target: PageTarget = {
          g,
          picture(key, x, y, w, h) {
            const name = resources.picture(key);
            if (name) g.drawResource(name, x, y, w, h);
            return name !== undefined;
          },
          canvasPicture(box, paint) {
            const picture = resources.raster(box, paint);
            if (picture) g.drawResource(picture.name, box[0], box[1], picture.width, picture.height);
          },
        };
        yield* paintPage(target, page, input.options);
        g.save();
        g.translate(-page.left, -page.top);
        paintSearchTexts(g, input.searchTexts(page));
        g.restore();
        if (input.subject && page.board.threeDItems.length > 0) paintSubject(g, input.subject, page.height);
      },
      input.pause,
    );
    pages.push({ pdfPage, content });
  }
  for (const sheetPage of input.sheet ?? []) {
    input.progress(++k, total);
    const pdfPage = doc.addPage([SHEET.width, SHEET.height]);
    const content = await pageContent(
      (out) => new PdfSurface(out, resources, 1, SHEET.height),
      function* (g) {
        paintSheetPage(g, input.title, sheetPage);
      },
      input.pause,
    );
    pages.push({ pdfPage, content });
  }
  const dictionary = await resources.dictionary();
  for (const { pdfPage, content } of pages) {
    const deflated = await content.deflated;
    pdfPage.node.set(PDFName.of("Contents"), doc.context.register(doc.context.stream(deflated, { Filter: "FlateDecode" })));
    pdfPage.node.set(PDFName.of("Resources"), dictionary);
  }
  return doc.save({ useObjectStreams: true });
}
