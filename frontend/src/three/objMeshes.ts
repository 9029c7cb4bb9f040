// OBJ text to plain mesh arrays (positions, normals, optional vertex colours, bounds), the form in
// which a parsed model crosses from the worker to the page. Missing normals and the bounds are
// computed here, so that the page never walks a large model's vertices itself; a large mesh comes
// in pieces of at most PIECE_TRIANGLES, which the viewer hands to the GPU one task at a time.
import { BufferAttribute, BufferGeometry, Mesh } from "three";
import { OBJLoader } from "three/examples/jsm/loaders/OBJLoader.js";

/** Triangles per piece: a piece's upload (about 2.4 MB with normals) stays a short wait. */
export const PIECE_TRIANGLES = 32_768;

export interface MeshArrays {
  position: Float32Array;
  normal: Float32Array;
  color: Float32Array | null;
  /** Bounding box (min x, y, z, max x, y, z) and sphere (centre x, y, z, radius) of `position`. */
  box: number[];
  sphere: number[];
}

const arrayOf = (geometry: BufferGeometry, name: string): Float32Array | null => {
  const attribute = geometry.getAttribute(name);
  return attribute ? (attribute.array as Float32Array) : null;
};

/** The piece of a mesh from triangle `from` on (xyz per vertex, three vertices a triangle), with its bounds. */
function piece(position: Float32Array, normal: Float32Array, color: Float32Array | null, from: number): MeshArrays {
  const range = [from * 9, Math.min(position.length, (from + PIECE_TRIANGLES) * 9)] as const;
  const part = new BufferGeometry().setAttribute("position", new BufferAttribute(position.subarray(...range), 3));
  part.computeBoundingBox();
  part.computeBoundingSphere();
  const { min, max } = part.boundingBox!;
  const { center, radius } = part.boundingSphere!;
  return {
    position: position.subarray(...range), normal: normal.subarray(...range), color: color?.subarray(...range) ?? null,
    box: [...min.toArray(), ...max.toArray()], sphere: [...center.toArray(), radius],
  };
}

export function parseObj(text: string): MeshArrays[] {
  const meshes: MeshArrays[] = [];
  new OBJLoader().parse(text).traverse((node) => {
    if (!(node instanceof Mesh)) return;
    const geometry = node.geometry as BufferGeometry;
    const position = arrayOf(geometry, "position");
    if (!position || position.length === 0) return;
    if (!geometry.getAttribute("normal")) geometry.computeVertexNormals();
    // The loader's meshes are not indexed: every three vertices make one triangle.
    const normal = arrayOf(geometry, "normal")!;
    const color = arrayOf(geometry, "color");
    for (let from = 0; from * 9 < position.length; from += PIECE_TRIANGLES) meshes.push(piece(position, normal, color, from));
  });
  return meshes;
}
