// OBJ text to plain mesh arrays (positions, normals, optional vertex colours), the form in which a
// parsed model crosses from the worker to the page. Missing normals are computed here.
import { Mesh, type BufferGeometry } from "three";
import { OBJLoader } from "three/examples/jsm/loaders/OBJLoader.js";

export interface MeshArrays {
  position: Float32Array;
  normal: Float32Array;
  color: Float32Array | null;
}

const arrayOf = (geometry: BufferGeometry, name: string): Float32Array | null => {
  const attribute = geometry.getAttribute(name);
  return attribute ? (attribute.array as Float32Array) : null;
};

export function parseObj(text: string): MeshArrays[] {
  const meshes: MeshArrays[] = [];
  new OBJLoader().parse(text).traverse((node) => {
    if (!(node instanceof Mesh)) return;
    const geometry = node.geometry as BufferGeometry;
    const position = arrayOf(geometry, "position");
    if (!position || position.length === 0) return;
    if (!geometry.getAttribute("normal")) geometry.computeVertexNormals();
    meshes.push({ position, normal: arrayOf(geometry, "normal")!, color: arrayOf(geometry, "color") });
  });
  return meshes;
}
