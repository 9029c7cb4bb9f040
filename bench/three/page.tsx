// Benchmark page: the real board screen with the 3D frames, over the real lesson and asset
// commands, beside three.js's own minimal loop on the same mesh as the baseline.
import { AmbientLight, Color, DirectionalLight, DoubleSide, Mesh, MeshStandardMaterial, PerspectiveCamera, Scene, WebGLRenderer, type BufferGeometry } from "three";
import { OBJLoader } from "three/examples/jsm/loaders/OBJLoader.js";
import { appendItem, createDocument } from "../../frontend/src/doc/document";
import { escapedDocument } from "../../frontend/src/doc/serialise";
import type { LooseItem } from "../../frontend/src/doc/types";
import { HEADER, newModelItem, newPyramid } from "../../frontend/src/three/items";
import { registerThree } from "../../frontend/src/three/register";
import { client, commands, mountScreen, services, session } from "../board/screen";

registerThree(services);
mountScreen();

// Draw calls of every WebGL context on the page: what a frame at rest must not issue.
let draws = 0;
let rendered = false;
let drawnOn: WebGL2RenderingContext | null = null;
for (const name of ["drawElements", "drawArrays"] as const) {
  const original = WebGL2RenderingContext.prototype[name] as (...args: unknown[]) => void;
  (WebGL2RenderingContext.prototype as unknown as Record<string, unknown>)[name] = function (this: WebGL2RenderingContext, ...args: unknown[]) {
    draws++;
    rendered = true;
    drawnOn = this;
    return original.apply(this, args);
  };
}
// Main-thread time of each animation frame that drew: every callback run in it, timed, and the
// GPU's work waited for, so that a frame's time includes drawing it.
let frameTimes: number[] | null = null;
const realFrame = window.requestAnimationFrame.bind(window);
let pending = 0;
let frameStart = 0;
window.requestAnimationFrame = (cb) =>
  realFrame((t) => {
    const start = performance.now();
    if (pending++ === 0) {
      frameStart = start;
      rendered = false;
    }
    try {
      cb(t);
      if (rendered) drawnOn?.finish();
    } finally {
      if (--pending === 0 && frameTimes) queueMicrotask(() => rendered && frameTimes?.push(performance.now() - frameStart));
    }
  });

/** An OBJ sphere of about `triangles` triangles (a latitude–longitude grid), 100 units across. */
function sphereObj(triangles: number): string {
  const rows = Math.round(Math.sqrt(triangles / 4));
  const cols = 2 * rows;
  const lines: string[] = [];
  for (let r = 0; r <= rows; r++) {
    for (let c = 0; c < cols; c++) {
      const theta = (r / rows) * Math.PI;
      const phi = (c / cols) * 2 * Math.PI;
      lines.push(`v ${(50 * Math.sin(theta) * Math.cos(phi)).toFixed(4)} ${(50 * Math.cos(theta)).toFixed(4)} ${(50 * Math.sin(theta) * Math.sin(phi)).toFixed(4)}`);
    }
  }
  const at = (r: number, c: number) => r * cols + (c % cols) + 1;
  for (let r = 0; r < rows; r++) {
    for (let c = 0; c < cols; c++) lines.push(`f ${at(r, c)} ${at(r + 1, c)} ${at(r + 1, c + 1)}`, `f ${at(r, c)} ${at(r + 1, c + 1)} ${at(r, c + 1)}`);
  }
  return lines.join("\n");
}

const stats = (xs: number[]) => {
  const sorted = [...xs].sort((a, b) => a - b);
  return { mean: xs.reduce((a, b) => a + b, 0) / xs.length, p95: sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * 0.95))], frames: xs.length };
};
const nextFrame = () => new Promise<void>((resolve) => realFrame(() => resolve()));
const frameCanvas = () => document.querySelector<HTMLCanvasElement>(".three-frame canvas");

let objText = "";
/** The model frame's drawing area, which the baseline draws at the same size. */
let frameSize = { width: 800, height: 560 - HEADER };

declare global {
  interface Window {
    bench: Record<string, (...args: never[]) => unknown>;
  }
}

window.bench = {
  /** Saves two lessons: one with the model (stored through asset_put), one with a pyramid. */
  async prepare(triangles: number) {
    objText = sphereObj(triangles);
    const model = await commands.newId();
    const asset = await client.upload("asset_put", new TextEncoder().encode(objText), { "x-lesson-id": model, "x-ext": "obj" });
    let doc = createDocument(model, "Model", "white", Date.now());
    doc = appendItem(doc, "threeDItems", { ...newModelItem(asset, "custom-obj", "sphere.obj", 200, 120), width: 800, height: 560 } as unknown as LooseItem);
    await commands.save(model, escapedDocument(doc, Date.now()), null);
    const solid = await commands.newId();
    const still = appendItem(createDocument(solid, "Solid", "white", Date.now()), "threeDItems", newPyramid(1280, 820) as unknown as LooseItem);
    await commands.save(solid, escapedDocument(still, Date.now()), null);
    return { model, solid, bytes: objText.length };
  },

  /** Opens the lesson until its model is drawn: total time and the longest main-thread task meanwhile. */
  async openModel(id: string) {
    const longTasks: number[] = [];
    const observer = new PerformanceObserver((list) => list.getEntries().forEach((e) => longTasks.push(e.duration)));
    observer.observe({ type: "longtask" });
    const start = performance.now();
    await session.open(id);
    await nextFrame();
    // The frame's first draw call is its model: before it, a frame only clears to its background.
    while (draws === 0) await nextFrame();
    const ms = performance.now() - start;
    await nextFrame();
    observer.disconnect();
    return { ms, longestTask: Math.max(0, ...longTasks) };
  },

  /** The baseline of loading: OBJLoader.parse of the same text and one render on a canvas of the frame's size. */
  baselineLoad() {
    const start = performance.now();
    const { renderer, scene, camera } = baselineScene(new OBJLoader().parse(objText).children[0] as Mesh);
    renderer.render(scene, camera);
    renderer.getContext().finish();
    const ms = performance.now() - start;
    renderer.dispose();
    renderer.domElement.remove();
    return ms;
  },

  /** Where to drag: the middle of the frame's drawing area, in viewport pixels. */
  frameCentre() {
    const canvas = frameCanvas()!;
    frameSize = { width: canvas.clientWidth, height: canvas.clientHeight };
    const box = canvas.getBoundingClientRect();
    return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
  },

  startFrames() {
    frameTimes = [];
  },
  stopFrames() {
    const times = frameTimes ?? [];
    frameTimes = null;
    return stats(times.slice(1));
  },

  /** three.js's own loop on the same mesh, orbiting the camera `frames` times; returns its frame times. */
  async baselineOrbit(frames: number) {
    const mesh = new OBJLoader().parse(objText).children[0] as Mesh;
    const { renderer, scene, camera } = baselineScene(mesh);
    frameTimes = [];
    for (let k = 0; k < frames; k++) {
      await new Promise<void>((resolve) =>
        window.requestAnimationFrame(() => {
          const angle = k * 0.02;
          camera.position.set(Math.sin(angle) * 6.4, 3.2, Math.cos(angle) * 6.4);
          camera.lookAt(0, 0, 0);
          renderer.render(scene, camera);
          resolve();
        }),
      );
    }
    const result = window.bench.stopFrames();
    renderer.dispose();
    renderer.domElement.remove();
    (mesh.geometry as BufferGeometry).dispose();
    return result;
  },

  /** Draw calls issued while nothing moves for `ms`, with the pyramid lesson shown. */
  async drawsAtRest(id: string, ms: number) {
    await session.open(id);
    while (!frameCanvas()) await nextFrame();
    await new Promise((resolve) => setTimeout(resolve, 500));
    const before = draws;
    await new Promise((resolve) => setTimeout(resolve, ms));
    return draws - before;
  },
};

/** The frame's scene as plain three.js: same size, lights, material and camera, the mesh scaled as the frame shows it. */
function baselineScene(mesh: Mesh) {
  const { width, height } = frameSize;
  const target = document.createElement("canvas");
  target.style.cssText = `position: fixed; left: 0; top: 0; width: ${width}px; height: ${height}px`;
  document.body.append(target);
  const renderer = new WebGLRenderer({ canvas: target, antialias: true });
  renderer.setPixelRatio(Math.min(window.devicePixelRatio || 1, 2));
  renderer.setSize(width, height, false);
  const scene = new Scene();
  scene.background = new Color("#0f172a");
  const key = new DirectionalLight("#ffffff", 1.15);
  key.position.set(4, 6, 5);
  const fill = new DirectionalLight("#bfdbfe", 0.55);
  fill.position.set(-5, -2, -4);
  scene.add(new AmbientLight("#ffffff", 0.9), key, fill);
  mesh.geometry.computeVertexNormals();
  mesh.material = new MeshStandardMaterial({ color: "#dbeafe", roughness: 0.42, metalness: 0.18, side: DoubleSide });
  mesh.scale.setScalar(2.6 / 100);
  scene.add(mesh);
  const camera = new PerspectiveCamera(42, width / height, 0.1, 100);
  camera.position.set(4, 3.2, 5);
  camera.lookAt(0, 0, 0);
  return { renderer, scene, camera };
}
