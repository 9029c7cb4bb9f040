// The renderer of one 3D frame. It draws only when something changed: a solid at rest costs no
// frame at all, an orbit runs frames until its damping settles, and a turning model runs them only
// while the frame is on screen and the page visible. A lost WebGL context is reported, and the
// scene rebuilt when the context returns.
//
// Nothing here waits for the GPU on the page's thread: the drawing buffer is made at its final
// size (resizing it is a wait), and a loaded model's first GPU work — compiling its shaders,
// uploading its meshes, drawing it — is spread over separate tasks, each started once the GPU has
// finished the one before, so that the renderer's reads of program state find the work done.
import { Mesh, WebGLRenderer, type Material, type Object3D } from "three";
import { OrbitControls } from "three/examples/jsm/controls/OrbitControls.js";
import { savedCamera, type Camera, type Content, type ThreeDItem } from "./items";
import { acquireModel, releaseModel, type ReadAsset } from "./models";
import { buildScene, TURN_PER_FRAME, type Built } from "./scene";

export type ModelState = "none" | "loading" | "failed" | "ready";

export interface ViewerHost {
  /** An orbit ended and its damping settled: the camera to store. */
  onOrbitEnd(camera: Camera): void;
  onContext(ok: boolean): void;
  onModel(state: ModelState): void;
}

export const MAX_PIXEL_RATIO = 2;
const DAMPING = 0.08;
const GPU_POLL_MS = 4;

/** The drawing buffer's size in device pixels for a drawing area of `width` × `height`. */
function pixelSize(width: number, height: number): [number, number] {
  const ratio = Math.min(window.devicePixelRatio || 1, MAX_PIXEL_RATIO);
  return [Math.floor(width * ratio), Math.floor(height * ratio)];
}

/** Resolves once the GPU has done all the work issued so far (or the context is lost), polling without blocking. */
function gpuDone(gl: WebGL2RenderingContext): Promise<void> {
  const fence = gl.fenceSync(gl.SYNC_GPU_COMMANDS_COMPLETE, 0);
  gl.flush();
  return new Promise((resolve) => {
    const check = () => {
      if (fence && !gl.isContextLost() && gl.getSyncParameter(fence, gl.SYNC_STATUS) !== gl.SIGNALED) {
        setTimeout(check, GPU_POLL_MS);
        return;
      }
      if (fence && !gl.isContextLost()) gl.deleteSync(fence);
      resolve();
    };
    setTimeout(check, GPU_POLL_MS);
  });
}

function meshesUnder(node: Object3D): Mesh[] {
  const meshes: Mesh[] = [];
  node.traverse((o) => o instanceof Mesh && meshes.push(o));
  return meshes;
}

const stopPropagation = (e: Event) => e.stopPropagation();

export class Viewer {
  private readonly renderer: WebGLRenderer;
  private built: Built | null = null;
  private controls: OrbitControls | null = null;
  private model: { content: Extract<Content, { type: "model" }> } | null = null;
  private frame = 0;
  private dirty = false;
  private orbitEnded = false;
  private onScreen = true;
  private turns = false;
  private lost = false;
  private last: { item: ThreeDItem; content: Content; width: number; height: number; read: ReadAsset } | null = null;
  /** Renders since start: benchmarks read it to check that a solid at rest costs nothing. */
  renders = 0;

  /** A viewer on `canvas` for a drawing area of `width` × `height`, or null when the browser gives no WebGL context. */
  static create(canvas: HTMLCanvasElement, host: ViewerHost, width: number, height: number): Viewer | null {
    [canvas.width, canvas.height] = pixelSize(width, height);
    try {
      return new Viewer(new WebGLRenderer({ canvas, antialias: true }), host);
    } catch {
      return null;
    }
  }

  /** The renderer works in device pixels (its own pixel ratio stays 1): `show` sizes the drawing buffer. */
  private constructor(renderer: WebGLRenderer, private readonly host: ViewerHost) {
    this.renderer = renderer;
    // Reading back each program's compile and link logs costs a wait on the GPU per shader.
    renderer.debug.checkShaderErrors = import.meta.env.DEV;
    renderer.domElement.addEventListener("webglcontextlost", this.contextLost);
    renderer.domElement.addEventListener("webglcontextrestored", this.contextRestored);
    // A wheel over the frame zooms its camera, not the board under it.
    renderer.domElement.addEventListener("wheel", stopPropagation);
    document.addEventListener("visibilitychange", this.visibilityChanged);
  }

  /** Builds the scene anew for the item; a loaded model comes from the cache, not a new read. */
  show(item: ThreeDItem, content: Content, width: number, height: number, read: ReadAsset): void {
    this.last = { item, content, width, height, read };
    this.teardown();
    if (this.lost) return;
    const [w, h] = pixelSize(width, height);
    const canvas = this.renderer.domElement;
    if (canvas.width !== w || canvas.height !== h) this.renderer.setSize(w, h, false);
    const built = buildScene(item, content, width / height);
    const controls = new OrbitControls(built.camera, this.renderer.domElement);
    controls.enableDamping = true;
    controls.dampingFactor = DAMPING;
    controls.target.set(...item.camera.target);
    controls.addEventListener("change", this.request);
    controls.addEventListener("end", this.orbitEnd);
    controls.update();
    this.built = built;
    this.controls = controls;
    this.turns = built.turning !== null && !item.drawThrough;
    controls.enabled = !item.drawThrough;
    if (content.type === "model") this.loadModel(content, read);
    else this.host.onModel("none");
    this.redraw();
  }

  private loadModel(content: Extract<Content, { type: "model" }>, read: ReadAsset): void {
    const mine = { content };
    this.model = mine;
    this.host.onModel("loading");
    acquireModel(content.asset, content.format, read).then(
      async (model) => {
        const built = this.built;
        const node = this.model === mine && built ? built.modelNode(model) : null;
        if (!node || !built) return;
        const current = () => this.model === mine && this.built === built && !this.lost;
        const gl = this.renderer.getContext() as WebGL2RenderingContext;
        // Shaders are compiled off the page's thread where the browser can, else in the GPU's own time.
        await this.renderer.compileAsync(node, built.camera, built.scene).catch(() => undefined);
        await gpuDone(gl);
        if (!current()) return;
        for (const mesh of meshesUnder(node)) {
          this.upload(mesh, built);
          await gpuDone(gl);
          if (!current()) return;
        }
        built.showModel();
        this.host.onModel("ready");
        this.redraw();
      },
      () => this.model === mine && this.host.onModel("failed"),
    );
  }

  /**
   * Uploads `mesh` to the GPU without drawing it: a render of the mesh alone with its materials
   * hidden and its culling off for the call, which neither clears nor draws anything.
   */
  private upload(mesh: Mesh, built: Built): void {
    const hidden = ([] as Material[]).concat(mesh.material).filter((m) => m.visible);
    const culled = mesh.frustumCulled;
    hidden.forEach((m) => (m.visible = false));
    mesh.frustumCulled = false;
    this.renderer.autoClear = false;
    try {
      this.renderer.render(mesh, built.camera);
    } finally {
      this.renderer.autoClear = true;
      mesh.frustumCulled = culled;
      hidden.forEach((m) => (m.visible = true));
    }
  }

  /**
   * Moves the camera to a stored one (undo, "reset-3d", and the rounded value just saved, so the
   * view shown is the one a reopened lesson shows) unless it is exactly there.
   */
  setCamera(camera: Camera): void {
    const controls = this.controls;
    if (!controls || !this.built) return;
    const p = this.built.camera.position.toArray();
    const t = controls.target.toArray();
    if (p.every((v, k) => v === camera.position[k]) && t.every((v, k) => v === camera.target[k])) return;
    this.built.camera.position.set(...camera.position);
    controls.target.set(...camera.target);
    controls.update();
    this.redraw();
  }

  setOnScreen(onScreen: boolean): void {
    this.onScreen = onScreen;
    if (onScreen && this.turns) this.request();
  }

  /** Renders once and returns the picture as PNG, or null without a context. */
  snapshot(): Promise<Blob | null> {
    if (!this.built || this.lost) return Promise.resolve(null);
    this.render();
    return new Promise((resolve) => this.renderer.domElement.toBlob(resolve, "image/png"));
  }

  dispose(): void {
    this.teardown();
    this.last = null;
    const canvas = this.renderer.domElement;
    canvas.removeEventListener("webglcontextlost", this.contextLost);
    canvas.removeEventListener("webglcontextrestored", this.contextRestored);
    canvas.removeEventListener("wheel", stopPropagation);
    document.removeEventListener("visibilitychange", this.visibilityChanged);
    this.renderer.dispose();
  }

  private teardown(): void {
    cancelAnimationFrame(this.frame);
    this.frame = 0;
    this.orbitEnded = false;
    if (this.model) releaseModel(this.model.content.asset, this.model.content.format);
    this.model = null;
    this.controls?.dispose();
    this.controls = null;
    this.built?.dispose();
    this.built = null;
  }

  private redraw(): void {
    this.dirty = true;
    this.request();
  }

  private readonly request = (): void => {
    if (!this.frame && this.built && !this.lost) this.frame = requestAnimationFrame(this.tick);
  };

  private readonly orbitEnd = (): void => {
    this.orbitEnded = true;
    this.request();
  };

  private get turning(): boolean {
    return this.turns && this.onScreen && !document.hidden;
  }

  private readonly tick = (): void => {
    this.frame = 0;
    const built = this.built;
    const controls = this.controls;
    if (!built || !controls) return;
    const moved = controls.update();
    const turning = this.turning;
    if (turning) built.turning!.rotation.y += TURN_PER_FRAME;
    if (moved || turning || this.dirty) this.render();
    if (!moved && this.orbitEnded) {
      this.orbitEnded = false;
      const p = built.camera.position;
      const t = controls.target;
      this.host.onOrbitEnd(savedCamera([p.x, p.y, p.z], [t.x, t.y, t.z]));
    }
    if (moved || turning || this.orbitEnded) this.request();
  };

  private render(): void {
    const built = this.built!;
    this.dirty = false;
    built.beforeRender();
    this.renderer.render(built.scene, built.camera);
    this.renders += 1;
  }

  private readonly contextLost = (): void => {
    this.lost = true;
    cancelAnimationFrame(this.frame);
    this.frame = 0;
    this.host.onContext(false);
  };

  private readonly contextRestored = (): void => {
    this.lost = false;
    this.host.onContext(true);
    const last = this.last;
    if (last) this.show(last.item, last.content, last.width, last.height, last.read);
  };

  private readonly visibilityChanged = (): void => {
    if (!document.hidden && this.turns) this.request();
  };
}
