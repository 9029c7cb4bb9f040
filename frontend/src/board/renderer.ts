// Paints the board on two canvases: the opaque dry canvas with committed content and the
// transparent low-latency wet canvas with what is being drawn. Committed ink is kept in a
// bitmap at the current scale so that panning only copies it and a finished stroke is added alone.
import type { AssetRef, BoardPage, StrokeItem } from "../doc/types";
import { drawPaper } from "../paper/drawPaper";
import { bboxOfXY, unionBox, type Box } from "./geometry";
import { drawShape, drawStroke } from "./draw";
import type { BackgroundLoader, Scene } from "./scene";

type Ctx = CanvasRenderingContext2D;
type Bitmap = HTMLCanvasElement | OffscreenCanvas;

const MAX_INK_PIXELS = 4096 * 4096;
const BACKGROUND_CACHE_SIZE = 6;
const RESCALE_DELAY_MS = 150;

export const backingScale = (dpr: number) => Math.min(dpr, 2);

function newBitmap(width: number, height: number): Bitmap {
  if (typeof OffscreenCanvas !== "undefined") return new OffscreenCanvas(width, height);
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  return canvas;
}

/** Board region holding every stroke and shape of the board (and the page in paged mode). */
function inkRegion(board: BoardPage, paged: boolean): Box | null {
  let box: Box | null = paged ? [0, 0, board.width, board.height] : null;
  for (const s of board.strokes) {
    const pad = Math.max(12, 3.8 * s.width);
    box = unionBox(box, [s.bbox[0] - pad, s.bbox[1] - pad, s.bbox[2] + pad, s.bbox[3] + pad]);
  }
  for (const s of board.shapes) {
    const [a, b, c, d] = bboxOfXY(s.points);
    const pad = Math.max(12, 3.8 * s.width);
    box = unionBox(box, [a - pad, b - pad, c + pad, d + pad]);
  }
  return box;
}

const contains = (outer: Box, inner: Box) =>
  inner[0] >= outer[0] && inner[1] >= outer[1] && inner[2] <= outer[2] && inner[3] <= outer[3];

/** Committed strokes and shapes of one board rendered at one scale. */
class InkLayer {
  private bitmap: Bitmap | null = null;
  private g: Ctx | null = null;
  private region: Box = [0, 0, 0, 0];
  scale = 0;
  private strokes: readonly StrokeItem[] | null = null;
  private shapes: readonly unknown[] | null = null;

  invalidate(): void {
    this.strokes = null;
  }

  /** True when the layer shows exactly this board (at any scale). */
  holds(board: BoardPage): boolean {
    return this.strokes === board.strokes && this.shapes === board.shapes;
  }

  /** Adds the strokes appended since the layer was drawn; false when a rebuild is needed. */
  extend(board: BoardPage): boolean {
    const old = this.strokes;
    if (!this.g || !old || this.shapes !== board.shapes || board.strokes.length <= old.length) return false;
    for (let i = 0; i < old.length; i++) if (board.strokes[i] !== old[i]) return false;
    const added = board.strokes.slice(old.length);
    const box = inkRegion({ ...board, strokes: added, shapes: [] }, false);
    if (box && !contains(this.region, box)) return false;
    for (const s of added) drawStroke(this.g, s);
    this.strokes = board.strokes;
    return true;
  }

  rebuild(board: BoardPage, paged: boolean, scale: number): boolean {
    const region = inkRegion(board, paged);
    this.strokes = null;
    if (!region) {
      this.region = [0, 0, 0, 0];
      this.g = null;
      this.scale = scale;
      this.strokes = board.strokes;
      this.shapes = board.shapes;
      return true;
    }
    const width = Math.ceil((region[2] - region[0]) * scale) + 2;
    const height = Math.ceil((region[3] - region[1]) * scale) + 2;
    if (width * height > MAX_INK_PIXELS) return false;
    if (!this.bitmap || this.bitmap.width !== width || this.bitmap.height !== height) this.bitmap = newBitmap(width, height);
    const g = this.bitmap.getContext("2d") as Ctx | null;
    if (!g) return false;
    g.setTransform(1, 0, 0, 1, 0, 0);
    g.clearRect(0, 0, width, height);
    g.setTransform(scale, 0, 0, scale, -region[0] * scale, -region[1] * scale);
    for (const s of board.shapes) drawShape(g, s);
    for (const s of board.strokes) drawStroke(g, s);
    this.g = g;
    this.region = region;
    this.scale = scale;
    this.strokes = board.strokes;
    this.shapes = board.shapes;
    return true;
  }

  /** Copies the layer onto a context set to the camera's board-unit transform. */
  blit(g: Ctx): void {
    if (!this.bitmap || !this.g) return;
    const [x0, y0] = this.region;
    g.drawImage(this.bitmap, x0, y0, this.bitmap.width / this.scale, this.bitmap.height / this.scale);
  }
}

/** Decoded page backgrounds, at most six, least recently used dropped first. */
class BackgroundCache {
  private readonly entries = new Map<string, CanvasImageSource | null | "loading">();

  constructor(
    private readonly load: BackgroundLoader | undefined,
    private readonly arrived: () => void,
  ) {}

  get(asset: AssetRef): CanvasImageSource | null {
    const key = `${asset.assetHash}.${asset.ext}#${asset.pageNumber ?? 0}`;
    if (this.entries.has(key)) {
      const value = this.entries.get(key)!;
      this.entries.delete(key);
      this.entries.set(key, value);
      return value === "loading" ? null : value;
    }
    if (!this.load) return null;
    this.entries.set(key, "loading");
    while (this.entries.size > BACKGROUND_CACHE_SIZE) this.entries.delete(this.entries.keys().next().value as string);
    this.load(asset).then(
      (image) => this.settle(key, image),
      () => this.settle(key, null),
    );
    return null;
  }

  private settle(key: string, image: CanvasImageSource | null): void {
    if (!this.entries.has(key)) return;
    this.entries.set(key, image);
    if (image) this.arrived();
  }
}

export interface RendererOptions {
  loadBackground?: BackgroundLoader;
  requestFrame?: (cb: () => void) => void;
}

export class CanvasRenderer {
  private dry: Ctx | null = null;
  private wet: Ctx | null = null;
  private dryCanvas: HTMLCanvasElement | null = null;
  private wetCanvas: HTMLCanvasElement | null = null;
  private dryFlag = true;
  private framePending = false;
  private readonly ink = new InkLayer();
  private readonly backgrounds: BackgroundCache;
  private rescaleTimer: ReturnType<typeof setTimeout> | null = null;
  private readonly requestFrame: (cb: () => void) => void;

  constructor(
    private readonly scene: () => Scene,
    options: RendererOptions = {},
  ) {
    this.backgrounds = new BackgroundCache(options.loadBackground, () => this.invalidate(true));
    this.requestFrame = options.requestFrame ?? ((cb) => requestAnimationFrame(() => cb()));
  }

  attach(dry: HTMLCanvasElement, wet: HTMLCanvasElement): void {
    this.dryCanvas = dry;
    this.wetCanvas = wet;
    this.dry = dry.getContext("2d", { alpha: false });
    this.wet = wet.getContext("2d", { desynchronized: true }) ?? wet.getContext("2d");
    this.ink.invalidate();
    this.invalidate(true);
  }

  detach(): void {
    this.dry = this.wet = null;
    this.dryCanvas = this.wetCanvas = null;
  }

  /** Sets the backing store to CSS size × min(dpr, 2). */
  resize(width: number, height: number, dpr: number): void {
    const k = backingScale(dpr);
    for (const canvas of [this.dryCanvas, this.wetCanvas]) {
      if (!canvas) continue;
      canvas.width = Math.max(1, Math.round(width * k));
      canvas.height = Math.max(1, Math.round(height * k));
    }
    this.invalidate(true);
  }

  /** Requests a frame (at most one at a time); `dry` flags the committed content for a redraw. */
  invalidate(dry: boolean): void {
    if (dry) this.dryFlag = true;
    if (this.framePending || !this.dry) return;
    this.framePending = true;
    this.requestFrame(() => this.frame());
  }

  /** Draws a just-appended stroke alone onto an up-to-date dry canvas; false when a full pass is needed. */
  appendStroke(stroke: StrokeItem): boolean {
    const scene = this.scene();
    if (this.dryFlag || !this.dry || !this.ink.extend(scene.board)) return false;
    this.applyCamera(this.dry, scene);
    drawStroke(this.dry, stroke);
    return true;
  }

  /** Paints now; used by the frame callback and by measurements. */
  frame(): void {
    this.framePending = false;
    const scene = this.scene();
    if (this.dryFlag && this.dry) {
      this.dryFlag = false;
      this.drawDry(this.dry, scene);
    }
    if (this.wet) this.drawWet(this.wet, scene);
  }

  private applyCamera(g: Ctx, scene: Scene): void {
    const k = backingScale(scene.camera.dpr);
    const { zoom, panX, panY } = scene.camera;
    g.setTransform(k * zoom, 0, 0, k * zoom, k * panX, k * panY);
  }

  private drawDry(g: Ctx, scene: Scene): void {
    const { camera, board, paged } = scene;
    const k = backingScale(camera.dpr);
    g.setTransform(k, 0, 0, k, 0, 0);
    g.fillStyle = scene.deskColor;
    g.fillRect(0, 0, camera.width, camera.height);
    this.applyCamera(g, scene);
    const z = camera.zoom;
    if (paged) {
      g.save();
      g.shadowColor = "rgba(15, 23, 42, 0.16)";
      g.shadowBlur = Math.min(36, 18 / Math.max(0.4, z));
      g.shadowOffsetY = 4 / Math.max(0.4, z);
      g.fillStyle = "#ffffff";
      g.fillRect(0, 0, board.width, board.height);
      g.restore();
      drawPaper(g, board.paper, board.width, board.height, scene.locale);
    } else {
      this.drawEndlessPaper(g, scene);
    }
    if (board.backgroundAsset) {
      const image = this.backgrounds.get(board.backgroundAsset);
      if (image) g.drawImage(image, 0, 0, board.width, board.height);
    }
    this.drawInk(g, scene);
    if (paged) {
      g.strokeStyle = "rgba(148, 163, 184, 0.65)";
      g.lineWidth = 1 / Math.max(0.25, z);
      g.strokeRect(0, 0, board.width, board.height);
    }
  }

  /** The infinite board repeats its paper over the visible area, aligned to a fixed grid. */
  private drawEndlessPaper(g: Ctx, scene: Scene): void {
    const { camera } = scene;
    const snap = 96;
    const left = Math.floor(-camera.panX / camera.zoom / snap) * snap;
    const top = Math.floor(-camera.panY / camera.zoom / snap) * snap;
    g.save();
    g.translate(left, top);
    drawPaper(g, scene.board.paper, camera.width / camera.zoom + 2 * snap, camera.height / camera.zoom + 2 * snap, scene.locale);
    g.restore();
  }

  private drawInk(g: Ctx, scene: Scene): void {
    const scale = backingScale(scene.camera.dpr) * scene.camera.zoom;
    const { board, paged } = scene;
    if (this.ink.holds(board) && this.ink.scale !== scale) {
      // Zooming: show the bitmap scaled now and redraw it sharp once the zoom settles.
      this.ink.blit(g);
      this.scheduleRescale();
      return;
    }
    if (this.ink.holds(board) || this.ink.extend(board) || this.ink.rebuild(board, paged, scale)) {
      this.ink.blit(g);
      return;
    }
    this.drawInkDirect(g, scene);
  }

  private scheduleRescale(): void {
    if (this.rescaleTimer !== null) clearTimeout(this.rescaleTimer);
    this.rescaleTimer = setTimeout(() => {
      this.rescaleTimer = null;
      this.ink.invalidate();
      this.invalidate(true);
    }, RESCALE_DELAY_MS);
  }

  /** Too large for a bitmap (deep zoom): draw only what lies in view. */
  private drawInkDirect(g: Ctx, scene: Scene): void {
    const { camera, board } = scene;
    const view: Box = [
      -camera.panX / camera.zoom,
      -camera.panY / camera.zoom,
      (camera.width - camera.panX) / camera.zoom,
      (camera.height - camera.panY) / camera.zoom,
    ];
    const visible = (b: Box, pad: number) => b[2] + pad >= view[0] && b[0] - pad <= view[2] && b[3] + pad >= view[1] && b[1] - pad <= view[3];
    for (const s of board.shapes) if (visible(bboxOfXY(s.points), 4 * s.width)) drawShape(g, s);
    for (const s of board.strokes) if (visible(s.bbox, Math.max(12, 3.8 * s.width))) drawStroke(g, s);
  }

  private drawWet(g: Ctx, scene: Scene): void {
    const k = backingScale(scene.camera.dpr);
    g.setTransform(1, 0, 0, 1, 0, 0);
    g.clearRect(0, 0, scene.camera.width * k + 1, scene.camera.height * k + 1);
    this.applyCamera(g, scene);
    const z = scene.camera.zoom;
    const { wet } = scene;
    if (wet.stroke) drawStroke(g, wet.stroke, false);
    if (wet.shapePreview) drawShape(g, wet.shapePreview, wet.shapePreview.kind === "polygon" ? "rect" : wet.shapePreview.kind);
    if (wet.lasso && wet.lasso.length >= 4) {
      g.save();
      g.beginPath();
      g.moveTo(wet.lasso[0], wet.lasso[1]);
      for (let i = 2; i + 1 < wet.lasso.length; i += 2) g.lineTo(wet.lasso[i], wet.lasso[i + 1]);
      g.closePath();
      g.fillStyle = "rgba(37, 99, 235, 0.06)";
      g.fill();
      g.setLineDash([6, 5]);
      g.strokeStyle = "#2563eb";
      g.lineWidth = 1.5 / z;
      g.stroke();
      g.restore();
    }
    if (scene.selectionBox) {
      const [a, b, c, d] = scene.selectionBox;
      g.save();
      g.setLineDash([4, 4]);
      g.strokeStyle = "#2563eb";
      g.lineWidth = 1.2 / z;
      g.strokeRect(a - 6, b - 6, c - a + 12, d - b + 12);
      g.restore();
    }
    this.drawLaser(g, scene);
    if (wet.eraserAt) {
      g.save();
      g.beginPath();
      g.arc(wet.eraserAt.x, wet.eraserAt.y, wet.eraserAt.r, 0, 2 * Math.PI);
      g.strokeStyle = "rgba(100, 116, 139, 0.8)";
      g.lineWidth = 1 / z;
      g.stroke();
      g.restore();
    }
  }

  private drawLaser(g: Ctx, scene: Scene): void {
    const z = scene.camera.zoom;
    g.save();
    g.lineCap = "round";
    g.lineJoin = "round";
    for (const [colour, width, alpha] of [
      ["rgb(239, 68, 68)", 9 / z, 0.55],
      ["rgb(255, 255, 255)", 2.5 / z, 1],
    ] as const) {
      g.strokeStyle = colour;
      g.lineWidth = width;
      for (const segment of scene.wet.laser) {
        for (let i = 1; i < segment.length; i++) {
          const f = Math.max(0, 1 - (scene.now - segment[i].t) / 900);
          g.globalAlpha = alpha * f;
          g.beginPath();
          g.moveTo(segment[i - 1].x, segment[i - 1].y);
          g.lineTo(segment[i].x, segment[i].y);
          g.stroke();
        }
      }
    }
    g.restore();
  }
}
