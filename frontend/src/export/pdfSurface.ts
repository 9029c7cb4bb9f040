// The page surface that writes a PDF content stream. Coordinates are written as integers on a
// 0.01-unit grid under one `cm` that also turns the page's y axis downwards, as on the board.
// Paths are kept until they are painted, because a canvas may fill and then stroke one path.
import type { PageSurface } from "../board/surface";
import { ByteWriter } from "./bytes";
import { parseColor, type Rgba } from "./color";

/** A font face as the writer uses it: widths, glyph codes and coverage. */
export interface WriterFace {
  /** Advance width of the text at this size. */
  width(text: string, size: number): number;
  /** The glyph codes of the text as a PDF hex string, brackets included. */
  encode(text: string): string;
  /** Whether every character of the text has a glyph. */
  covers(text: string): boolean;
}

/** What the writer asks of the document: resource names for fonts, opacities and pictures of text. */
export interface WriterResources {
  /** The face for a CSS font and its resource name. */
  font(css: string): { name: string; face: WriterFace; size: number };
  /** The name of a graphics state setting the fill ("ca") or stroke ("CA") opacity. */
  opacity(kind: "ca" | "CA", alpha: number): string;
  /** A picture of text the fonts cannot show, drawn by the system's fonts; null when none can be made. */
  textPicture(text: string, css: string, color: string): { name: string; width: number; ascent: number; height: number } | null;
}

interface Written {
  fill: string;
  stroke: string;
  width: number;
  cap: number;
  join: number;
  dash: string;
  ca: number;
  CA: number;
}

interface State {
  fillStyle: PageSurface["fillStyle"];
  strokeStyle: PageSurface["strokeStyle"];
  lineWidth: number;
  lineCap: CanvasLineCap;
  lineJoin: CanvasLineJoin;
  globalAlpha: number;
  font: string;
  textAlign: CanvasTextAlign;
  dash: number[];
  written: Written;
}

const GRID = 100;
const CAPS: Record<CanvasLineCap, number> = { butt: 0, round: 1, square: 2 };
const JOINS: Record<CanvasLineJoin, number> = { miter: 0, round: 1, bevel: 2 };
/** A quarter turn or less per cubic keeps arcs within a thousandth of their radius. */
const ARC_STEP = Math.PI / 2;

const freshWritten = (): Written => ({ fill: "", stroke: "", width: -1, cap: -1, join: -1, dash: "", ca: 1, CA: 1 });

export class PdfSurface implements PageSurface {
  fillStyle: PageSurface["fillStyle"] = "#000000";
  strokeStyle: PageSurface["strokeStyle"] = "#000000";
  lineWidth = 1;
  lineCap: CanvasLineCap = "butt";
  lineJoin: CanvasLineJoin = "miter";
  globalAlpha = 1;
  font = "10px sans-serif";
  textAlign: CanvasTextAlign = "start";
  private dash: number[] = [];
  private written: Written = freshWritten();
  private readonly stack: State[] = [];
  private readonly path = new ByteWriter();
  /** Colours read from their CSS text, with the text of their written form: thousands of strokes share a few. */
  private readonly colors = new Map<unknown, { c: Rgba; key: string }>();
  /** Current and first point of the path's open subpath, in the current user space. */
  private cx = 0;
  private cy = 0;
  private hasPoint = false;
  private startX = 0;
  private startY = 0;

  /**
   * `scale` maps board units to points; `height` is the page's height in points. Everything is
   * written into `out`.
   */
  constructor(
    readonly out: ByteWriter,
    private readonly resources: WriterResources,
    scale: number,
    height: number,
  ) {
    out.dec(scale / GRID).text("0 0 ").dec(-scale / GRID).text("0 ").dec(height).op("cm");
  }

  save(): void {
    this.stack.push({
      fillStyle: this.fillStyle,
      strokeStyle: this.strokeStyle,
      lineWidth: this.lineWidth,
      lineCap: this.lineCap,
      lineJoin: this.lineJoin,
      globalAlpha: this.globalAlpha,
      font: this.font,
      textAlign: this.textAlign,
      dash: this.dash,
      written: { ...this.written },
    });
    this.out.op("q");
  }

  restore(): void {
    const state = this.stack.pop();
    if (!state) return;
    this.out.op("Q");
    ({
      fillStyle: this.fillStyle,
      strokeStyle: this.strokeStyle,
      lineWidth: this.lineWidth,
      lineCap: this.lineCap,
      lineJoin: this.lineJoin,
      globalAlpha: this.globalAlpha,
      font: this.font,
      textAlign: this.textAlign,
      dash: this.dash,
      written: this.written,
    } = state);
  }

  translate(x: number, y: number): void {
    this.out.text("1 0 0 1 ").int(x * GRID).int(y * GRID).op("cm");
  }

  scale(x: number, y: number): void {
    this.out.dec(x).text("0 0 ").dec(y).text("0 0 ").op("cm");
  }

  setLineDash(segments: number[]): void {
    this.dash = segments.filter((s) => Number.isFinite(s) && s >= 0);
  }

  // Path building.

  beginPath(): void {
    this.path.clear();
    this.hasPoint = false;
  }

  moveTo(x: number, y: number): void {
    this.path.int(x * GRID).int(y * GRID).op("m");
    this.cx = this.startX = x;
    this.cy = this.startY = y;
    this.hasPoint = true;
  }

  lineTo(x: number, y: number): void {
    if (!this.hasPoint) return this.moveTo(x, y);
    this.path.int(x * GRID).int(y * GRID).op("l");
    this.cx = x;
    this.cy = y;
  }

  bezierCurveTo(c1x: number, c1y: number, c2x: number, c2y: number, x: number, y: number): void {
    if (!this.hasPoint) this.moveTo(c1x, c1y);
    this.path.int(c1x * GRID).int(c1y * GRID).int(c2x * GRID).int(c2y * GRID).int(x * GRID).int(y * GRID).op("c");
    this.cx = x;
    this.cy = y;
  }

  /** A quadratic segment as the cubic with the same curve. */
  quadraticCurveTo(qx: number, qy: number, x: number, y: number): void {
    if (!this.hasPoint) this.moveTo(qx, qy);
    const k = 2 / 3;
    this.bezierCurveTo(this.cx + k * (qx - this.cx), this.cy + k * (qy - this.cy), x + k * (qx - x), y + k * (qy - y), x, y);
  }

  closePath(): void {
    if (!this.hasPoint) return;
    this.path.op("h");
    this.cx = this.startX;
    this.cy = this.startY;
  }

  rect(x: number, y: number, w: number, h: number): void {
    this.path.int(x * GRID).int(y * GRID).int(w * GRID).int(h * GRID).op("re");
    this.cx = this.startX = x;
    this.cy = this.startY = y;
    this.hasPoint = true;
  }

  arc(x: number, y: number, r: number, start: number, end: number, counterclockwise = false): void {
    this.ellipse(x, y, r, r, 0, start, end, counterclockwise);
  }

  ellipse(x: number, y: number, rx: number, ry: number, rotation: number, start: number, end: number, counterclockwise = false): void {
    let sweep = end - start;
    const full = 2 * Math.PI;
    if (!counterclockwise && sweep >= full) sweep = full;
    else if (counterclockwise && -sweep >= full) sweep = -full;
    else if (!counterclockwise) sweep = ((sweep % full) + full) % full;
    else sweep = -((((start - end) % full) + full) % full);
    const cos = Math.cos(rotation), sin = Math.sin(rotation);
    const at = (t: number): [number, number] => {
      const ex = rx * Math.cos(t), ey = ry * Math.sin(t);
      return [x + ex * cos - ey * sin, y + ex * sin + ey * cos];
    };
    const tangent = (t: number): [number, number] => {
      const dx = -rx * Math.sin(t), dy = ry * Math.cos(t);
      return [dx * cos - dy * sin, dx * sin + dy * cos];
    };
    const [sx, sy] = at(start);
    if (this.hasPoint) this.lineTo(sx, sy);
    else this.moveTo(sx, sy);
    const pieces = Math.max(1, Math.ceil(Math.abs(sweep) / ARC_STEP - 1e-9));
    const step = sweep / pieces;
    const k = (4 / 3) * Math.tan(step / 4);
    for (let i = 0; i < pieces; i++) {
      const t0 = start + i * step, t1 = t0 + step;
      const [x0, y0] = at(t0), [x1, y1] = at(t1);
      const [d0x, d0y] = tangent(t0), [d1x, d1y] = tangent(t1);
      this.bezierCurveTo(x0 + k * d0x, y0 + k * d0y, x1 - k * d1x, y1 - k * d1y, x1, y1);
    }
  }

  // Painting.

  fill(): void {
    if (this.path.length === 0) return;
    this.useFill();
    this.out.bytes(this.path.view()).op("f");
  }

  stroke(): void {
    if (this.path.length === 0) return;
    this.useStroke();
    this.out.bytes(this.path.view()).op("S");
  }

  clip(): void {
    this.out.bytes(this.path.view()).op("W n");
  }

  fillRect(x: number, y: number, w: number, h: number): void {
    this.useFill();
    this.out.int(x * GRID).int(y * GRID).int(w * GRID).int(h * GRID).op("re f");
  }

  strokeRect(x: number, y: number, w: number, h: number): void {
    this.useStroke();
    this.out.int(x * GRID).int(y * GRID).int(w * GRID).int(h * GRID).op("re S");
  }

  fillText(text: string, x: number, y: number, maxWidth?: number): void {
    const value = text.normalize("NFC");
    if (value.trim() === "") return;
    const { name, face, size } = this.resources.font(this.font);
    if (!face.covers(value)) return this.textAsPicture(value, x, y, maxWidth);
    const width = face.width(value, size);
    const squeeze = maxWidth !== undefined && maxWidth > 0 && width > maxWidth ? maxWidth / width : 1;
    const left = x - this.alignShift(width * squeeze);
    this.useFill();
    this.out.text("BT /").text(name).text(" ").dec(size * GRID).op("Tf");
    if (squeeze < 1) this.out.dec(100 * squeeze).op("Tz");
    this.out.text("1 0 0 -1 ").int(left * GRID).int(y * GRID).op("Tm");
    this.out.text(face.encode(value)).op(" Tj ET");
  }

  measureText(text: string): { width: number } {
    const { face, size } = this.resources.font(this.font);
    return { width: face.width(text.normalize("NFC"), size) };
  }

  /** Draws a picture resource over the box (x, y, w, h), top row at y. */
  drawResource(name: string, x: number, y: number, w: number, h: number): void {
    this.useAlpha("ca", 1);
    this.out.op("q").int(w * GRID).text("0 0 ").int(-h * GRID).int(x * GRID).int((y + h) * GRID).op("cm");
    this.out.text("/").text(name).op(" Do Q");
  }

  private alignShift(width: number): number {
    if (this.textAlign === "center") return width / 2;
    return this.textAlign === "right" || this.textAlign === "end" ? width : 0;
  }

  private textAsPicture(text: string, x: number, y: number, maxWidth?: number): void {
    const picture = this.resources.textPicture(text, this.font, String(this.fillStyle));
    if (!picture) return;
    const width = maxWidth !== undefined && maxWidth > 0 ? Math.min(maxWidth, picture.width) : picture.width;
    const height = (picture.height * width) / picture.width;
    this.drawResource(picture.name, x - this.alignShift(width), y - (picture.ascent * width) / picture.width, width, height);
  }

  private useAlpha(kind: "ca" | "CA", alpha: number): void {
    const value = Math.round(Math.min(1, Math.max(0, alpha)) * 100) / 100;
    if (this.written[kind] === value) return;
    this.written[kind] = value;
    this.out.text("/").text(this.resources.opacity(kind, value)).op(" gs");
  }

  private color(style: unknown): { c: Rgba; key: string } {
    let color = this.colors.get(style);
    if (!color) {
      const c = parseColor(style);
      this.colors.set(style, (color = { c, key: `${c.r} ${c.g} ${c.b}` }));
    }
    return color;
  }

  private useFill(): void {
    const { c, key } = this.color(this.fillStyle);
    if (this.written.fill !== key) {
      this.written.fill = key;
      this.out.dec(c.r).dec(c.g).dec(c.b).op("rg");
    }
    this.useAlpha("ca", c.a * this.globalAlpha);
  }

  private useStroke(): void {
    const { c, key } = this.color(this.strokeStyle);
    const w = this.written;
    if (w.stroke !== key) {
      w.stroke = key;
      this.out.dec(c.r).dec(c.g).dec(c.b).op("RG");
    }
    this.useAlpha("CA", c.a * this.globalAlpha);
    if (w.width !== this.lineWidth) {
      w.width = this.lineWidth;
      this.out.int(this.lineWidth * GRID).op("w");
    }
    if (w.cap !== CAPS[this.lineCap]) {
      w.cap = CAPS[this.lineCap];
      this.out.int(w.cap).op("J");
    }
    if (w.join !== JOINS[this.lineJoin]) {
      w.join = JOINS[this.lineJoin];
      this.out.int(w.join).op("j");
    }
    const dash = this.dash.map((d) => Math.round(d * GRID)).join(" ");
    if (w.dash !== dash) {
      w.dash = dash;
      this.out.text(`[${dash}] 0 `).op("d");
    }
  }
}
