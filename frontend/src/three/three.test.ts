import { Box3, BufferAttribute, BufferGeometry, Group, Mesh, Vector3 } from "three";
import { describe, expect, test } from "vitest";
import { createDocument } from "../doc/document";
import { visibleEdges } from "./hiddenEdges";
import { contentOf, readItem, savedCamera } from "./items";
import { checkGltf } from "./modelImport";
import { parseObj, PIECE_TRIANGLES } from "./objMeshes";
import { withEvery3d } from "./register";
import { buildScene } from "./scene";
import { SOLIDS } from "./solids";
import type { Model } from "./models";

const edgeNames = (solid: typeof SOLIDS.pyramid, visible: boolean[], wanted: boolean) =>
  solid.edges.filter((_, k) => visible[k] === wanted).map(([a, b]) => solid.labels[a] + solid.labels[b]);

describe("hidden edges", () => {
  test("the pyramid from the default camera hides the edges behind its front faces", () => {
    const solid = SOLIDS.pyramid;
    const visible = visibleEdges(solid, [4, 3.2, 5]);
    expect(edgeNames(solid, visible, false)).toEqual(["AB", "DA", "SA", "AC"]);
  });

  test("seen from straight below, the pyramid's base edges and diagonal are all visible", () => {
    const solid = SOLIDS.pyramid;
    const visible = visibleEdges(solid, [0.1, -9, 0.1]);
    expect(edgeNames(solid, visible, true)).toEqual(expect.arrayContaining(["AB", "BC", "CD", "DA", "AC"]));
  });

  test("a cube seen from a corner direction hides exactly the three edges at the far corner", () => {
    const solid = SOLIDS.cube;
    expect(edgeNames(solid, visibleEdges(solid, [5, 5, 5]), false).sort()).toEqual(["AB", "AA'", "DA"].sort());
  });

  test("edges on no face (the axes) are always visible", () => {
    expect(visibleEdges(SOLIDS.oxyz, [-3, -3, -3]).every(Boolean)).toBe(true);
  });
});

describe("3D items", () => {
  test("a stored camera is rounded to 2 decimals, without negative zero", () => {
    expect(savedCamera([4.126, -0.004, 5.999], [0.333, 0, -1.005])).toEqual({ position: [4.13, 0, 6], target: [0.33, 0, -1] });
    expect(Object.is(savedCamera([-0.001, 0, 0], [0, 0, 0]).position[0], 0)).toBe(true);
  });

  test("missing fields read as their defaults and the content follows the presets", () => {
    const item = readItem({ id: "td_1", kind: "science-model", sciencePreset: "mystery", camera: { position: [1, "x", 2] } });
    expect(item).toMatchObject({ width: 420, height: 320, showDashedHiddenEdges: true, drawThrough: false, camera: { position: [4, 3.2, 5], target: [0, 0, 0] } });
    expect(contentOf(item)).toEqual({ type: "science", preset: "dna" });
    const asset = { assetHash: "ab", ext: "glb", mime: "model/gltf-binary", bytes: 3 };
    expect(contentOf(readItem({ id: "td_2", kind: "science-model", sciencePreset: "custom-glb", modelAsset: asset }))).toEqual({ type: "model", format: "glb", asset });
    expect(contentOf(readItem({ id: "td_3", kind: "science-model", sciencePreset: "custom-obj" }))).toEqual({ type: "science", preset: "dna" });
  });

  test("a board command changes every 3D item of the board in one edit, and reports when there is none", () => {
    const doc = createDocument("les_1", "t", "white", 0);
    expect(withEvery3d(doc, () => ({ drawThrough: true }))).toBeNull();
    const withTwo = { ...doc, pages: [{ ...doc.pages[0], threeDItems: [{ id: "td_1" }, { id: "td_2", drawThrough: true }] }] };
    const flipped = withEvery3d(withTwo, (item) => ({ drawThrough: item.drawThrough !== true }))!;
    expect(flipped.pages[0].threeDItems.map((i) => i.drawThrough)).toEqual([true, false]);
  });
});

describe("models", () => {
  test("OBJ text gives meshes with vertex colours and computed normals", () => {
    const [mesh] = parseObj("v 0 0 0 1 0 0\nv 1 0 0 0 1 0\nv 0 1 0 0 0 1\nf 1 2 3\n");
    expect(mesh.position.length).toBe(9);
    expect(Array.from(mesh.color!.slice(0, 3))).toEqual([1, 0, 0]);
    expect(Array.from(mesh.normal.slice(0, 3))).toEqual([0, 0, 1]);
  });

  test("a mesh larger than one piece comes in pieces that hold every triangle once, each with its own bounds", () => {
    // Triangle k lies at x = k, so a piece's bounds tell which triangles it holds.
    const triangles = 2 * PIECE_TRIANGLES + 1;
    const lines: string[] = [];
    for (let k = 0; k < triangles; k++) lines.push(`v ${k} 0 0`, `v ${k} 1 0`, `v ${k} 0 1`);
    for (let k = 0; k < triangles; k++) lines.push(`f ${3 * k + 1} ${3 * k + 2} ${3 * k + 3}`);
    const pieces = parseObj(lines.join("\n"));
    expect(pieces.map((p) => p.position.length / 9)).toEqual([PIECE_TRIANGLES, PIECE_TRIANGLES, 1]);
    expect(pieces.map((p) => p.normal.length)).toEqual(pieces.map((p) => p.position.length));
    expect(pieces.map((p) => [p.box[0], p.box[3]])).toEqual([[0, PIECE_TRIANGLES - 1], [PIECE_TRIANGLES, 2 * PIECE_TRIANGLES - 1], [triangles - 1, triangles - 1]]);
    const last = pieces[2];
    expect(last.sphere[0]).toBeCloseTo(triangles - 1);
    expect(last.sphere[3]).toBeCloseTo(Math.SQRT1_2);
  });

  test("a model 100 units tall is shown 2.6 units tall, centred on the origin", () => {
    const geometry = new BufferGeometry().setAttribute("position", new BufferAttribute(new Float32Array([10, 0, 0, 30, 100, 0, 20, 50, 40]), 3));
    const root = new Group().add(new Mesh(geometry));
    const model: Model = { root, hasColours: false };
    const item = readItem({ id: "td_1", kind: "science-model", sciencePreset: "custom-obj" });
    const built = buildScene(item, { type: "model", format: "obj", asset: { assetHash: "h", ext: "obj", mime: "text/plain", bytes: 1 } }, 1.5);
    let disposed = false;
    geometry.addEventListener("dispose", () => (disposed = true));
    built.modelNode(model);
    built.showModel();
    const box = new Box3().setFromObject(built.turning!);
    const size = box.getSize(new Vector3());
    const centre = box.getCenter(new Vector3());
    expect(size.y).toBeCloseTo(2.6);
    expect(centre.length()).toBeCloseTo(0);
    built.dispose();
    // The shared geometry belongs to the cache and outlives the frame's scene.
    expect(disposed).toBe(false);
  });
});

describe("glTF text files", () => {
  const bytes = (value: unknown) => new TextEncoder().encode(typeof value === "string" ? value : JSON.stringify(value));
  test.each([
    ["a self-contained file", { buffers: [{ uri: "data:application/octet-stream;base64,AAAA" }], images: [] }, null],
    ["a file without buffers", { asset: { version: "2.0" } }, null],
    ["unparsable text", "{ nope", "E_CORRUPT"],
    ["a buffer in scene.bin", { buffers: [{ uri: "scene.bin" }] }, "E_UNSUPPORTED"],
    ["an image beside it", { images: [{ uri: "wood.png" }] }, "E_UNSUPPORTED"],
  ])("%s", (_, file, code) => {
    if (code === null) expect(() => checkGltf(bytes(file))).not.toThrow();
    else expect(() => checkGltf(bytes(file))).toThrow(expect.objectContaining({ code }));
  });
});
