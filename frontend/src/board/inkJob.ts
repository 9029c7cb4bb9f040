// The ink of a sheet as one message for the worker that draws it: shapes as they are, strokes
// packed into typed arrays (their points in one buffer that is handed over, not copied), and the
// strokes read back from that form on the other side.
import type { ShapeItem, StrokeItem } from "../doc/types";

export interface InkJob {
  job: number;
  /** Size of the sheet's bitmap in pixels. */
  width: number;
  height: number;
  /** Board units to pixels: scale, then the offset of the sheet's region. */
  transform: [scale: number, dx: number, dy: number];
  shapes: readonly ShapeItem[];
  /** Each stroke's points run from `starts[i]` to `starts[i + 1]` in `points`. */
  starts: Uint32Array;
  points: Float64Array;
  widths: Float64Array;
  /** Index into `styles` of each stroke's tool and colour. */
  styleOf: Uint16Array;
  styles: { tool: StrokeItem["tool"]; color: string }[];
  /** Each stroke's key: the same stroke value has the same key in every job, so the worker can keep its outline. */
  keys: Uint32Array;
  /** A picture job: the ink on white, answered as one PNG file rather than in pieces. */
  picture?: true;
  /** An outline job: the strokes' outlines, answered as `InkOutlines`, nothing drawn. */
  outlines?: true;
}

/** The answer to an outline job: stroke i's outline (flat x, y pairs) runs from `ends[i - 1]` (0 for the first) to `ends[i]`. */
export interface InkOutlines {
  job: number;
  flat: Float32Array<ArrayBuffer>;
  ends: Uint32Array<ArrayBuffer>;
}

/** The answer to a picture job: the PNG file's bytes. */
export interface InkPicture {
  job: number;
  png: ArrayBuffer;
}

/** A piece of the sheet: the strokes after the previous piece up to `drawn`, on transparency. */
export interface InkPiece {
  job: number;
  drawn: number;
  bitmap: ImageBitmap;
}

const keys = new WeakMap<StrokeItem, number>();
let lastKey = 0;

function keyOf(stroke: StrokeItem): number {
  let key = keys.get(stroke);
  if (key === undefined) keys.set(stroke, (key = ++lastKey));
  return key;
}

export function packInk(
  job: number,
  size: { width: number; height: number },
  transform: InkJob["transform"],
  shapes: readonly ShapeItem[],
  strokes: readonly StrokeItem[],
): InkJob {
  let total = 0;
  for (const s of strokes) total += s.points.length;
  const starts = new Uint32Array(strokes.length + 1);
  const points = new Float64Array(total);
  const widths = new Float64Array(strokes.length);
  const styleOf = new Uint16Array(strokes.length);
  const keyList = new Uint32Array(strokes.length);
  const styles: InkJob["styles"] = [];
  const known = new Map<string, number>();
  let at = 0;
  for (let i = 0; i < strokes.length; i++) {
    const s = strokes[i];
    starts[i] = at;
    points.set(s.points, at);
    at += s.points.length;
    widths[i] = s.width;
    keyList[i] = keyOf(s);
    const key = `${s.tool} ${s.color}`;
    let style = known.get(key);
    if (style === undefined) {
      style = styles.push({ tool: s.tool, color: s.color }) - 1;
      known.set(key, style);
    }
    styleOf[i] = style;
  }
  starts[strokes.length] = at;
  return { job, ...size, transform, shapes, starts, points, widths, styleOf, styles, keys: keyList };
}

/** The buffers `packInk` fills, to be handed over with the message. */
export const inkTransfer = (job: InkJob): Transferable[] => [job.starts.buffer, job.points.buffer, job.widths.buffer, job.styleOf.buffer, job.keys.buffer];

export const strokeCount = (job: InkJob) => job.widths.length;

/** Stroke `i` of a packed job, with what drawing reads of a stroke; its points are its own copy. */
export function unpackStroke(job: InkJob, i: number): StrokeItem {
  const { tool, color } = job.styles[job.styleOf[i]];
  const points = job.points.slice(job.starts[i], job.starts[i + 1]) as unknown as number[];
  return { id: "", tool, color, width: job.widths[i], layer: "base", bbox: [0, 0, 0, 0], points };
}
