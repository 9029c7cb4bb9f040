// The lesson document, schema version 2. Documents are immutable values: every edit builds a new one.

export interface AssetRef {
  assetHash: string;
  ext: string;
  mime: string;
  bytes: number;
  pageNumber?: number;
}

export type StrokeTool = "pen" | "highlighter";
export type Layer = "base" | "overlay";

export interface StrokeItem {
  id: string;
  tool: StrokeTool;
  color: string;
  width: number;
  layer: Layer;
  /** [minX, minY, maxX, maxY] of the sample points. */
  bbox: [number, number, number, number];
  /** Flat triples x, y, pressure. */
  points: number[];
}

export type ShapeKind = "line" | "arrow" | "rect" | "ellipse" | "triangle" | "diamond" | "polygon";

export interface ShapeItem {
  id: string;
  kind: ShapeKind;
  color: string;
  width: number;
  layer: Layer;
  points: number[];
  dashed?: boolean;
  fill?: string;
}

export interface TextItem {
  id: string;
  x: number;
  y: number;
  width: number;
  text: string;
  color: string;
  fontSize: number;
}

export interface GraphView {
  xMin: number;
  xMax: number;
  yMin: number;
  yMax: number;
}

export interface GraphFunction {
  id: string;
  /** Expression in x, optionally starting "y =". */
  expr: string;
  color: string;
  hidden?: boolean;
}

export interface GraphItem {
  id: string;
  x: number;
  y: number;
  width: number;
  height: number;
  view: GraphView;
  functions: GraphFunction[];
}

export interface VarTableItem {
  id: string;
  x: number;
  y: number;
  width: number;
  expr: string;
  xMin: number;
  xMax: number;
}

export interface CalculatorEntry {
  expr: string;
  result: string;
}

export interface CalculatorItem {
  id: string;
  x: number;
  y: number;
  degrees: boolean;
  /** The last 10 evaluations. */
  history: CalculatorEntry[];
}

/** Item records this module does not interpret are kept as they are. */
export type LooseItem = { id: string } & Record<string, unknown>;

export interface BoardPage {
  id: string;
  name: string;
  width: number;
  height: number;
  paper: string;
  backgroundAsset: AssetRef | null;
  slideContent?: { title: string; paragraphs: string[] };
  strokes: StrokeItem[];
  shapes: ShapeItem[];
  texts: TextItem[];
  beautifiedItems: LooseItem[];
  images: LooseItem[];
  threeDItems: LooseItem[];
  webVideos: LooseItem[];
  geometry: LooseItem[];
  graphs: GraphItem[];
  varTables: VarTableItem[];
  calculators: CalculatorItem[];
  [extra: string]: unknown;
}

/** The item lists of a board, by name. */
export type ItemListName =
  | "strokes"
  | "shapes"
  | "texts"
  | "beautifiedItems"
  | "images"
  | "threeDItems"
  | "webVideos"
  | "geometry"
  | "graphs"
  | "varTables"
  | "calculators";

export type ItemOf<K extends ItemListName> = BoardPage[K][number];

export interface StemTools {
  ruler: { x: number; y: number; angle: number; length: number } | null;
  protractor: { x: number; y: number; angle: number; radius: number } | null;
  compass: { x: number; y: number; radius: number; angle: number } | null;
  axes2d: { x: number; y: number; width: number; height: number; step: number } | null;
}

export interface ClassroomTimer {
  visible: boolean;
  x: number;
  y: number;
  initialSec: number;
  remainingSec: number;
  endsAtMs: number | null;
}

export interface ClassroomPicker {
  visible: boolean;
  x: number;
  y: number;
}

export type BoardMode = "paged" | "infinite";

export interface LessonDocument {
  schemaVersion: 2;
  id: string;
  title: string;
  mode: BoardMode | string;
  activePageIndex: number;
  updatedAtMs: number;
  pages: BoardPage[];
  infiniteBoard: BoardPage;
  stemTools: StemTools;
  classroomTimer: ClassroomTimer;
  classroomPicker: ClassroomPicker;
  coverId?: string;
  [extra: string]: unknown;
}
