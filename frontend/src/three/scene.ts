// The scene of one 3D frame: camera, lights, optional floor grid, and the content — a solid with
// its labelled vertices and edges, the atom or DNA model, or a model read from the asset store.
// Everything made here is freed by `dispose`; a loaded model's shared geometry stays with the cache.
import {
  AmbientLight, BufferGeometry, CanvasTexture, Color, CylinderGeometry, DirectionalLight, DoubleSide, Float32BufferAttribute, GridHelper, Group,
  Line, LineBasicMaterial, LineDashedMaterial, Mesh, MeshBasicMaterial, MeshStandardMaterial, PerspectiveCamera, Scene, SphereGeometry, Sprite,
  SpriteMaterial, TorusGeometry, Vector3, Box3, type Material, type Object3D,
} from "three";
import { visibleEdges } from "./hiddenEdges";
import type { Content, ThreeDItem } from "./items";
import { disposeTree, type Model } from "./models";
import { SOLIDS, type Solid, type Vec3 } from "./solids";

export const MODEL_SIZE = 2.6;
export const TURN_PER_FRAME = 0.004;
const SOLID_BACKGROUND = "#f8fafc";
const MODEL_BACKGROUND = "#0f172a";

export interface Built {
  scene: Scene;
  camera: PerspectiveCamera;
  /** Turned about the vertical axis every frame unless the item draws through; null for solids. */
  turning: Group | null;
  /** Called before each render: the solid's edges follow the camera. */
  beforeRender(): void;
  /** The frame's copy of a loaded model (scaled to 2.6 units, centred), not yet shown. */
  modelNode(model: Model): Group | null;
  /** Shows the copy made by `modelNode`. */
  showModel(): void;
  dispose(): void;
}

function labelSprite(text: string): Sprite {
  const canvas = document.createElement("canvas");
  canvas.width = canvas.height = 64;
  const g = canvas.getContext("2d");
  if (g) {
    g.fillStyle = "rgba(15, 23, 42, 0.85)";
    g.beginPath();
    g.arc(32, 32, 30, 0, Math.PI * 2);
    g.fill();
    g.fillStyle = "#ffffff";
    g.font = "bold 34px system-ui, sans-serif";
    g.textAlign = "center";
    g.textBaseline = "middle";
    g.fillText(text, 32, 34);
  }
  const sprite = new Sprite(new SpriteMaterial({ map: new CanvasTexture(canvas), depthTest: false }));
  sprite.scale.setScalar(0.38);
  return sprite;
}

function segment(a: Vec3, b: Vec3, material: Material): Line {
  const geometry = new BufferGeometry().setAttribute("position", new Float32BufferAttribute([...a, ...b], 3));
  const line = new Line(geometry, material);
  line.computeLineDistances();
  return line;
}

/** A solid's faces, vertices, labels and edges; returns the per-frame edge update. */
function addSolid(scene: Scene, solid: Solid, camera: PerspectiveCamera, dashed: boolean): () => void {
  const faceMaterial = new MeshBasicMaterial({ color: "#3b82f6", transparent: true, opacity: 0.12, side: DoubleSide, depthWrite: false });
  for (const face of solid.faces) {
    const positions: number[] = [];
    for (let k = 1; k + 1 < face.length; k += 1) positions.push(...solid.vertices[face[0]], ...solid.vertices[face[k]], ...solid.vertices[face[k + 1]]);
    scene.add(new Mesh(new BufferGeometry().setAttribute("position", new Float32BufferAttribute(positions, 3)), faceMaterial));
  }
  const dot = new SphereGeometry(0.055, 16, 12);
  const dotMaterial = new MeshBasicMaterial({ color: "#1d4ed8" });
  solid.vertices.forEach((v, k) => {
    const sphere = new Mesh(dot, dotMaterial);
    sphere.position.set(...v);
    const label = labelSprite(solid.labels[k]);
    label.position.set(v[0] * 1.15, v[1] * 1.15 + 0.14, v[2] * 1.15);
    scene.add(sphere, label);
  });
  const normal = new LineBasicMaterial({ color: "#0f172a" });
  const accent = new LineBasicMaterial({ color: "#dc2626" });
  const hidden = new LineDashedMaterial({ color: "#64748b", dashSize: 0.14, gapSize: 0.09 });
  const isAccent = (a: number, b: number) => solid.accent.some(([p, q]) => (p === a && q === b) || (p === b && q === a));
  const lines = solid.edges.map(([a, b]) => {
    const seen = segment(solid.vertices[a], solid.vertices[b], isAccent(a, b) ? accent : normal);
    const behind = segment(solid.vertices[a], solid.vertices[b], hidden);
    scene.add(seen, behind);
    return { seen, behind };
  });
  return () => {
    const p = camera.position;
    visibleEdges(solid, [p.x, p.y, p.z]).forEach((visible, k) => {
      lines[k].seen.visible = visible;
      lines[k].behind.visible = !visible && dashed;
    });
  };
}

function addAtom(group: Group): void {
  const nucleus = new SphereGeometry(0.24, 24, 16);
  const red = new MeshStandardMaterial({ color: "#ef4444" });
  const grey = new MeshStandardMaterial({ color: "#64748b" });
  const offsets: Vec3[] = [[0, 0, 0], [0.22, 0.1, 0], [-0.18, 0.12, 0.1], [0.05, -0.2, 0.12], [-0.04, 0.05, -0.22]];
  offsets.forEach((at, k) => {
    const sphere = new Mesh(nucleus, k % 2 === 0 ? red : grey);
    sphere.position.set(...at);
    group.add(sphere);
  });
  const ring = new TorusGeometry(1.55, 0.012, 8, 96);
  const ringMaterial = new MeshBasicMaterial({ color: "#93c5fd", transparent: true, opacity: 0.65 });
  const electron = new SphereGeometry(0.09, 16, 12);
  const electronMaterial = new MeshStandardMaterial({ color: "#38bdf8", emissive: "#0284c7" });
  for (let k = 0; k < 3; k += 1) {
    const orbit = new Group();
    orbit.rotation.set(Math.PI / 2 + (k - 1) * 0.9, k * 1.05, 0);
    const e = new Mesh(electron, electronMaterial);
    e.position.set(Math.cos(k * 2.1) * 1.55, Math.sin(k * 2.1) * 1.55, 0);
    orbit.add(new Mesh(ring, ringMaterial), e);
    group.add(orbit);
  }
}

const ROD_COLOURS = ["#10b981", "#f59e0b", "#8b5cf6", "#06b6d4"];

function addDna(group: Group): void {
  const ball = new SphereGeometry(0.12, 16, 12);
  const strands = [new MeshStandardMaterial({ color: "#3b82f6" }), new MeshStandardMaterial({ color: "#ef4444" })];
  const rods = ROD_COLOURS.map((color) => new MeshStandardMaterial({ color }));
  const rod = new CylinderGeometry(0.035, 0.035, 1, 8);
  const pairs = 22;
  for (let k = 0; k < pairs; k += 1) {
    const t = k / (pairs - 1);
    const angle = t * 3.2 * Math.PI;
    const y = (t - 0.5) * 3.6;
    const a = new Vector3(Math.cos(angle) * 0.85, y, Math.sin(angle) * 0.85);
    const b = new Vector3(-a.x, y, -a.z);
    [a, b].forEach((at, s) => {
      const sphere = new Mesh(ball, strands[s]);
      sphere.position.copy(at);
      group.add(sphere);
    });
    const bar = new Mesh(rod, rods[k % rods.length]);
    bar.scale.y = a.distanceTo(b);
    bar.position.set(0, y, 0);
    bar.quaternion.setFromUnitVectors(new Vector3(0, 1, 0), b.clone().sub(a).normalize());
    group.add(bar);
  }
}

/** A frame's copy of a loaded model: shared geometry, its own materials for OBJ meshes. */
function placeModel(model: Model, format: "obj" | "glb", wireframe: boolean): { node: Group; materials: Material[] } {
  const copy = model.root.clone();
  const materials: Material[] = [];
  if (format === "obj") {
    const material = new MeshStandardMaterial({
      color: model.hasColours ? "#ffffff" : "#dbeafe", vertexColors: model.hasColours, roughness: 0.42, metalness: 0.18, side: DoubleSide, wireframe,
    });
    materials.push(material);
    copy.traverse((node) => {
      if (node instanceof Mesh) node.material = material;
    });
  }
  const box = new Box3().setFromObject(copy);
  const size = box.getSize(new Vector3());
  const largest = Math.max(size.x, size.y, size.z);
  const scale = largest > 0 && Number.isFinite(largest) ? MODEL_SIZE / largest : 1;
  const centre = box.getCenter(new Vector3());
  const node = new Group();
  node.add(copy);
  node.scale.setScalar(scale);
  node.position.copy(centre.multiplyScalar(-scale));
  return { node, materials };
}

/** Width and height of the drawing area in board units: the frame less its header, at least 120 each. */
export function drawingSize(item: Pick<ThreeDItem, "width" | "height">, header: number): { width: number; height: number } {
  return { width: Math.max(120, item.width), height: Math.max(120, item.height - header) };
}

export function buildScene(item: ThreeDItem, content: Content, aspect: number): Built {
  const scene = new Scene();
  scene.background = new Color(content.type === "solid" ? SOLID_BACKGROUND : MODEL_BACKGROUND);
  const camera = new PerspectiveCamera(42, aspect, 0.1, 100);
  camera.position.set(...item.camera.position);
  camera.lookAt(...item.camera.target);
  const key = new DirectionalLight("#ffffff", 1.15);
  key.position.set(4, 6, 5);
  const fill = new DirectionalLight("#bfdbfe", 0.55);
  fill.position.set(-5, -2, -4);
  scene.add(new AmbientLight("#ffffff", 0.9), key, fill);
  if (item.showGrid) {
    const grid = new GridHelper(6, 12, "#94a3b8", "#cbd5e1");
    grid.position.y = -1.4;
    scene.add(grid);
  }
  let beforeRender = () => undefined as void;
  let turning: Group | null = null;
  let model: { node: Group; materials: Material[] } | null = null;
  if (content.type === "solid") {
    beforeRender = addSolid(scene, SOLIDS[content.preset], camera, item.showDashedHiddenEdges);
  } else {
    turning = new Group();
    scene.add(turning);
    if (content.type === "science") (content.preset === "atom" ? addAtom : addDna)(turning);
  }
  return {
    scene,
    camera,
    turning,
    beforeRender,
    modelNode(loaded) {
      if (!turning || content.type !== "model" || model) return null;
      model = placeModel(loaded, content.format, item.wireframe === true);
      return model.node;
    },
    showModel() {
      if (model) turning?.add(model.node);
    },
    dispose() {
      if (model) {
        model.node.removeFromParent();
        model.materials.forEach((m) => m.dispose());
      }
      disposeTree(scene as Object3D);
    },
  };
}
