// The renderer of one 3D frame. It draws only when something changed: a solid at rest costs no
// frame at all, an orbit runs frames until its damping settles, and a turning model runs them only
// while the frame is on screen and the page visible. A lost WebGL context is reported, and the
// scene rebuilt when the context returns.
import { WebGLRenderer } from "three";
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

  /** A viewer on `canvas`, or null when the browser gives no WebGL context. */
  static create(canvas: HTMLCanvasElement, host: ViewerHost): Viewer | null {
    try {
      return new Viewer(new WebGLRenderer({ canvas, antialias: true }), host);
    } catch {
      return null;
    }
  }

  private constructor(renderer: WebGLRenderer, private readonly host: ViewerHost) {
    this.renderer = renderer;
    renderer.setPixelRatio(Math.min(window.devicePixelRatio || 1, MAX_PIXEL_RATIO));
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
    this.renderer.setSize(width, height, false);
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
        // Shaders are compiled off the page's thread where the browser can, before the first frame needs them.
        await this.renderer.compileAsync(node, built.camera, built.scene).catch(() => undefined);
        if (this.model !== mine || this.built !== built) return;
        built.showModel();
        this.host.onModel("ready");
        this.redraw();
      },
      () => this.model === mine && this.host.onModel("failed"),
    );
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
