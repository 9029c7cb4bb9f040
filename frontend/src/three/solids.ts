// The built-in solids of solid-geometry lessons, in scene units with y up. Faces and edges index
// the vertex list; accent edges are drawn red.
export type Vec3 = readonly [number, number, number];

export interface Solid {
  name: string;
  labels: readonly string[];
  vertices: readonly Vec3[];
  faces: readonly (readonly number[])[];
  edges: readonly (readonly [number, number])[];
  accent: readonly (readonly [number, number])[];
}

export type GeometryPreset = "pyramid" | "prism" | "cube" | "oxyz";

/** Edges written as pairs of labels, e.g. "SA", "A'B'". */
function byLabel(labels: readonly string[], names: string): [number, number][] {
  return names.split(" ").filter(Boolean).map((pair) => {
    const [a, b] = pair.match(/[A-Za-z]'?/g)!;
    return [labels.indexOf(a), labels.indexOf(b)];
  });
}

function solid(name: string, points: Record<string, Vec3>, faces: string, edges: string, accent = ""): Solid {
  const labels = Object.keys(points);
  return {
    name,
    labels,
    vertices: Object.values(points),
    faces: faces.split(" ").filter(Boolean).map((face) => face.match(/[A-Za-z]'?/g)!.map((l) => labels.indexOf(l))),
    edges: byLabel(labels, edges),
    accent: byLabel(labels, accent),
  };
}

const CUBE_EDGES = "AB BC CD DA A'B' B'C' C'D' D'A' AA' BB' CC' DD'";

export const SOLIDS: Readonly<Record<GeometryPreset, Solid>> = {
  pyramid: solid(
    "Hình chóp S.ABCD (SA ⊥ đáy)",
    { S: [-1, 1.4, -1], A: [-1, -0.8, -1], B: [1, -0.8, -1], C: [1, -0.8, 1], D: [-1, -0.8, 1] },
    "ABCD SAB SBC SCD SDA",
    "AB BC CD DA SA SB SC SD AC",
    "SA",
  ),
  prism: solid(
    "Lăng trụ tam giác đứng ABC.A'B'C'",
    { A: [-1.1, -0.9, 0.8], B: [1.1, -0.9, 0.8], C: [0, -0.9, -1], "A'": [-1.1, 1.1, 0.8], "B'": [1.1, 1.1, 0.8], "C'": [0, 1.1, -1] },
    "ABC A'B'C' ABB'A' BCC'B' CAA'C'",
    "AB BC CA A'B' B'C' C'A' AA' BB' CC'",
  ),
  cube: solid(
    "Hình lập phương ABCD.A'B'C'D'",
    {
      A: [-0.9, -0.9, -0.9], B: [0.9, -0.9, -0.9], C: [0.9, -0.9, 0.9], D: [-0.9, -0.9, 0.9],
      "A'": [-0.9, 0.9, -0.9], "B'": [0.9, 0.9, -0.9], "C'": [0.9, 0.9, 0.9], "D'": [-0.9, 0.9, 0.9],
    },
    "ABCD A'B'C'D' ABB'A' BCC'B' CDD'C' DAA'D'",
    CUBE_EDGES,
  ),
  oxyz: solid(
    "Hệ trục toạ độ Oxyz & điểm M(1, 1.2, 1)",
    { O: [-0.8, -0.8, -0.8], x: [1.5, -0.8, -0.8], y: [-0.8, -0.8, 1.5], z: [-0.8, 1.5, -0.8], M: [0.4, 0.5, 0.4], H: [0.4, -0.8, 0.4] },
    "",
    "Ox Oy Oz OM MH OH",
    "OM MH",
  ),
};

export const isGeometryPreset = (value: unknown): value is GeometryPreset => typeof value === "string" && value in SOLIDS;
