// Models read from the asset store, each read and parsed once per asset: frames of one model share
// its geometry, and a rebuild (a toggled wireframe, a resize) takes it from here instead of reading
// it again. A model nobody shows any more is disposed a moment later.
import { Box3, BufferAttribute, BufferGeometry, Group, Mesh, Sphere, Vector3, type Material, type Object3D } from "three";
import { GLTFLoader } from "three/examples/jsm/loaders/GLTFLoader.js";
import type { AssetRef } from "../doc/types";
import type { ObjReply, ObjRequest } from "./objWorker";
import { SharedLoads } from "../shell/sharedLoads";
import { parseObj, type MeshArrays } from "./objMeshes";

export type ReadAsset = (hash: string, ext: string) => Promise<Uint8Array>;

/** A model's meshes; OBJ meshes carry no material (each frame gives them its own). */
export interface Model {
  root: Group;
  hasColours: boolean;
}

const models = new SharedLoads<Model>((model) => disposeTree(model.root));

let worker: Worker | null = null;
let nextRequest = 0;
const waiting = new Map<number, (reply: ObjReply) => void>();

function objWorker(): Worker | null {
  if (typeof Worker === "undefined") return null;
  if (!worker) {
    worker = new Worker(new URL("./objWorker.ts", import.meta.url), { type: "module" });
    worker.onmessage = (event: MessageEvent<ObjReply>) => {
      waiting.get(event.data.id)?.(event.data);
      waiting.delete(event.data.id);
    };
  }
  return worker;
}

function parseInWorker(bytes: Uint8Array): Promise<MeshArrays[]> {
  const w = objWorker();
  if (!w) return Promise.resolve(parseObj(new TextDecoder().decode(bytes)));
  const id = ++nextRequest;
  const copy = bytes.slice().buffer;
  return new Promise((resolve, reject) => {
    waiting.set(id, (reply) => ("meshes" in reply ? resolve(reply.meshes) : reject(new Error("obj"))));
    w.postMessage({ id, bytes: copy } satisfies ObjRequest, [copy]);
  });
}

async function loadObj(bytes: Uint8Array): Promise<Model> {
  const meshes = await parseInWorker(bytes);
  if (meshes.length === 0) throw new Error("obj: no mesh");
  const root = new Group();
  for (const arrays of meshes) {
    const geometry = new BufferGeometry();
    geometry.setAttribute("position", new BufferAttribute(arrays.position, 3));
    geometry.setAttribute("normal", new BufferAttribute(arrays.normal, 3));
    if (arrays.color) geometry.setAttribute("color", new BufferAttribute(arrays.color, 3));
    geometry.boundingBox = new Box3().setFromArray(arrays.box);
    geometry.boundingSphere = new Sphere(new Vector3().fromArray(arrays.sphere), arrays.sphere[3]);
    root.add(new Mesh(geometry));
  }
  return { root, hasColours: meshes.some((m) => m.color !== null) };
}

async function loadGlb(bytes: Uint8Array): Promise<Model> {
  const gltf = await new GLTFLoader().parseAsync(bytes.slice().buffer, "");
  const root = new Group();
  root.add(gltf.scene);
  return { root, hasColours: false };
}

/** Frees the GPU-side copies of everything under `root`: geometries, materials and their textures. */
export function disposeTree(root: Object3D, { materials = true } = {}): void {
  root.traverse((node) => {
    const mesh = node as Partial<Mesh>;
    mesh.geometry?.dispose();
    if (!materials || !mesh.material) return;
    for (const material of ([] as Material[]).concat(mesh.material)) {
      for (const value of Object.values(material)) if (value && typeof value === "object" && "isTexture" in value) (value as { dispose(): void }).dispose();
      material.dispose();
    }
  });
}

const keyOf = (asset: AssetRef, format: "obj" | "glb") => `${format}:${asset.assetHash}`;

/** The model of an asset, read and parsed on first use; pair each call with `releaseModel`. */
export function acquireModel(asset: AssetRef, format: "obj" | "glb", read: ReadAsset): Promise<Model> {
  return models.acquire(keyOf(asset, format), () => {
    // The worker starts loading its code while the asset is read.
    if (format === "obj") objWorker();
    return read(asset.assetHash, asset.ext).then((bytes) => (format === "glb" ? loadGlb(bytes) : loadObj(bytes)));
  });
}

export function releaseModel(asset: AssetRef, format: "obj" | "glb"): void {
  models.release(keyOf(asset, format));
}
