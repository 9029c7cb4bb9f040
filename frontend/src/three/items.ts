// 3D items as the viewer reads them: the stored record with every missing field at its default,
// the item "open-3d" places, and the camera as it is saved.
import { newId } from "../doc/ids";
import type { AssetRef, LooseItem } from "../doc/types";
import { isGeometryPreset, type GeometryPreset, type Vec3 } from "./solids";

export type SciencePreset = "atom" | "dna" | "nvidia-simready" | "custom-obj" | "custom-glb";

export interface Camera {
  position: [number, number, number];
  target: [number, number, number];
}

export interface ThreeDItem {
  id: string;
  x: number;
  y: number;
  width: number;
  height: number;
  kind: "geometry" | "science-model";
  geometryPreset: GeometryPreset;
  sciencePreset?: string;
  modelAsset?: AssetRef;
  nvidiaAssetId?: string;
  title: string;
  camera: Camera;
  showDashedHiddenEdges: boolean;
  showGrid?: boolean;
  wireframe?: boolean;
  drawThrough: boolean;
}

export const DEFAULT_SIZE = { width: 420, height: 320 };
export const MIN_SIZE = { width: 260, height: 220 };
export const HEADER = 32;

export const defaultCamera = (): Camera => ({ position: [4, 3.2, 5], target: [0, 0, 0] });

const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

function vec(value: unknown, fallback: [number, number, number]): [number, number, number] {
  return Array.isArray(value) && value.length === 3 && value.every(finite) ? [value[0], value[1], value[2]] : fallback;
}

/** The item with its defaults filled in; the stored record is left as it is. */
export function readItem(raw: LooseItem): ThreeDItem {
  const r = raw as Partial<Record<keyof ThreeDItem, unknown>>;
  const camera = (typeof r.camera === "object" && r.camera !== null ? r.camera : {}) as Record<string, unknown>;
  const fallback = defaultCamera();
  return {
    ...(raw as unknown as ThreeDItem),
    x: finite(r.x) ? r.x : 0,
    y: finite(r.y) ? r.y : 0,
    width: finite(r.width) ? r.width : DEFAULT_SIZE.width,
    height: finite(r.height) ? r.height : DEFAULT_SIZE.height,
    kind: r.kind === "science-model" ? "science-model" : "geometry",
    geometryPreset: isGeometryPreset(r.geometryPreset) ? r.geometryPreset : "pyramid",
    title: typeof r.title === "string" ? r.title : "",
    camera: { position: vec(camera.position, fallback.position), target: vec(camera.target, fallback.target) },
    showDashedHiddenEdges: r.showDashedHiddenEdges !== false,
    drawThrough: r.drawThrough === true,
  };
}

export const OPEN_3D_TITLE = "Hình chóp S.ABCD";

/** A built-in solid in a frame of the default size at (x, y). */
export function newSolid(x: number, y: number, preset: GeometryPreset, title: string): ThreeDItem {
  return {
    id: newId("td"),
    x,
    y,
    ...DEFAULT_SIZE,
    kind: "geometry",
    geometryPreset: preset,
    title,
    camera: defaultCamera(),
    showDashedHiddenEdges: true,
    drawThrough: false,
  };
}

/** The pyramid "open-3d" places in the middle of a page. */
export function newPyramid(pageWidth: number, pageHeight: number): ThreeDItem {
  return newSolid(Math.round(pageWidth / 2 - 200), Math.round(pageHeight / 2 - 160), "pyramid", OPEN_3D_TITLE);
}

/** A model stored in the asset store, placed at a point: OBJ text, or binary glTF for "custom-glb". */
export function newModelItem(asset: AssetRef, preset: Extract<SciencePreset, "custom-obj" | "custom-glb" | "nvidia-simready">, title: string, x: number, y: number): ThreeDItem {
  return {
    id: newId("td"),
    x: Math.round(x),
    y: Math.round(y),
    ...DEFAULT_SIZE,
    kind: "science-model",
    geometryPreset: "pyramid",
    sciencePreset: preset,
    modelAsset: asset,
    title,
    camera: defaultCamera(),
    showDashedHiddenEdges: true,
    drawThrough: false,
  };
}

const round2 = (v: number) => Math.round(v * 100) / 100 + 0;

/** The camera as it is saved when an orbit ends: every coordinate to 2 decimals. */
export function savedCamera(position: Vec3, target: Vec3): Camera {
  return { position: [round2(position[0]), round2(position[1]), round2(position[2])], target: [round2(target[0]), round2(target[1]), round2(target[2])] };
}

export const sameCamera = (a: Camera, b: Camera): boolean => [0, 1, 2].every((k) => a.position[k] === b.position[k] && a.target[k] === b.target[k]);

/** What the frame shows: a built-in solid, a built-in science model or a model read from an asset. */
export type Content =
  | { type: "solid"; preset: GeometryPreset }
  | { type: "science"; preset: "atom" | "dna" }
  | { type: "model"; format: "obj" | "glb"; asset: AssetRef };

export function contentOf(item: ThreeDItem): Content {
  if (item.kind === "geometry") return { type: "solid", preset: item.geometryPreset };
  const preset = item.sciencePreset;
  if ((preset === "custom-obj" || preset === "nvidia-simready" || preset === "custom-glb") && item.modelAsset) {
    return { type: "model", format: preset === "custom-glb" ? "glb" : "obj", asset: item.modelAsset };
  }
  // An unknown preset, or a model without its asset, shows the built-in double helix.
  return { type: "science", preset: preset === "atom" ? "atom" : "dna" };
}
