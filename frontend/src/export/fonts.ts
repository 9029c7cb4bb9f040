// The embedded faces of exports: read once from the bundle, measured and encoded with fontkit,
// chosen from a CSS font text ("bold 28px sans-serif", "italic 20px serif").
import fontkit from "@pdf-lib/fontkit";
import type { WriterFace } from "./pdfSurface";

export const FACE_NAMES = ["NotoSans-Regular", "NotoSans-Bold", "NotoSerif-Italic"] as const;
export type FaceName = (typeof FACE_NAMES)[number];

/** Ligatures would copy out of a PDF as one glyph without its letters: they stay off. */
const FEATURES = { liga: false, clig: false, dlig: false } as const;

export interface Face extends WriterFace {
  name: FaceName;
  bytes: Uint8Array;
}

/** A face over the bytes of a TrueType font. */
export function faceOf(name: FaceName, bytes: Uint8Array): Face {
  const font = fontkit.create(bytes);
  const scale = 1 / font.unitsPerEm;
  const glyphs = (text: string) => font.layout(text, FEATURES).glyphs;
  return {
    name,
    bytes,
    width(text, size) {
      let total = 0;
      for (const glyph of glyphs(text)) total += glyph.advanceWidth;
      return total * scale * size;
    },
    encode(text) {
      return `<${glyphs(text).map((g) => g.id.toString(16).padStart(4, "0")).join("")}>`;
    },
    covers(text) {
      for (const char of text) {
        const code = char.codePointAt(0)!;
        if (code >= 0x20 && !font.hasGlyphForCodePoint(code)) return false;
      }
      return true;
    },
  };
}

/** The face and size of a CSS font text: italic → the serif italic, bold (600 and up) → bold, else regular. */
export function pickFace(css: string): { face: FaceName; size: number } {
  const size = Number(/([\d.]+)px/.exec(css)?.[1] ?? 10);
  const italic = /\bitalic\b/.test(css);
  const bold = /\bbold\b|\b[6-9]00\b/.test(css);
  return { face: italic ? "NotoSerif-Italic" : bold ? "NotoSans-Bold" : "NotoSans-Regular", size: Number.isFinite(size) && size > 0 ? size : 10 };
}

const loaded = new Map<FaceName, Promise<Face>>();

/** The face served with the interface, read once per page load. */
export function loadFace(name: FaceName): Promise<Face> {
  let face = loaded.get(name);
  if (!face) {
    face = fetch(`fonts/${name}.ttf`).then(async (response) => {
      if (!response.ok) throw new Error(`fonts/${name}.ttf: HTTP ${response.status}`);
      return faceOf(name, new Uint8Array(await response.arrayBuffer()));
    });
    face.catch(() => loaded.delete(name));
    loaded.set(name, face);
  }
  return face;
}

export const loadFaces = async (): Promise<Record<FaceName, Face>> => {
  const [regular, bold, italic] = await Promise.all(FACE_NAMES.map(loadFace));
  return { "NotoSans-Regular": regular, "NotoSans-Bold": bold, "NotoSerif-Italic": italic };
};

/** The board's text boxes and PNG pictures use the same faces, under these family names. */
export function installFontFaces(): void {
  if (typeof FontFace !== "function" || typeof document === "undefined") return;
  const faces: [string, FaceName, FontFaceDescriptors][] = [
    ["Tavella Sans", "NotoSans-Regular", { weight: "400" }],
    ["Tavella Sans", "NotoSans-Bold", { weight: "700" }],
    ["Tavella Serif", "NotoSerif-Italic", { style: "italic" }],
  ];
  for (const [family, file, descriptors] of faces) document.fonts.add(new FontFace(family, `url(fonts/${file}.ttf)`, descriptors));
}
