// Which edges of a solid the camera sees. A face is front-facing when its normal (from its first
// three vertices, turned away from the solid's centroid) points towards the camera; an edge is
// visible when it lies on no face or on at least one front-facing face, else it is hidden.
import type { Solid, Vec3 } from "./solids";

const sub = (a: Vec3, b: Vec3): Vec3 => [a[0] - b[0], a[1] - b[1], a[2] - b[2]];
const dot = (a: Vec3, b: Vec3): number => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
const cross = (a: Vec3, b: Vec3): Vec3 => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];

function centroid(points: readonly Vec3[]): Vec3 {
  const sum = points.reduce<Vec3>((s, p) => [s[0] + p[0], s[1] + p[1], s[2] + p[2]], [0, 0, 0]);
  return [sum[0] / points.length, sum[1] / points.length, sum[2] / points.length];
}

export function frontFacing(solid: Pick<Solid, "vertices" | "faces">, camera: Vec3): boolean[] {
  const middle = centroid(solid.vertices);
  return solid.faces.map((face) => {
    const [a, b, c] = face.map((k) => solid.vertices[k]);
    const at = centroid(face.map((k) => solid.vertices[k]));
    let normal = cross(sub(b, a), sub(c, a));
    if (dot(normal, sub(at, middle)) < 0) normal = [-normal[0], -normal[1], -normal[2]];
    return dot(normal, sub(camera, at)) > 0;
  });
}

/** Per edge, in the solid's order: true when seen, false when hidden behind the solid. */
export function visibleEdges(solid: Pick<Solid, "vertices" | "faces" | "edges">, camera: Vec3): boolean[] {
  const front = frontFacing(solid, camera);
  return solid.edges.map(([a, b]) => {
    const on = solid.faces.flatMap((face, k) => (face.includes(a) && face.includes(b) ? [k] : []));
    return on.length === 0 || on.some((k) => front[k]);
  });
}
