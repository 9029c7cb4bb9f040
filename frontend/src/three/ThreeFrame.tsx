// One 3D frame on the board: its header (drag), the drawing area with its viewer, the controls
// under it and a resize handle. Without WebGL, or while the context is lost, the area shows the
// placeholder an export would show.
import { Trash2 } from "lucide-react";
import { useEffect, useMemo, useRef, useState, type PointerEvent } from "react";
import type { BoardSession } from "../board/session";
import { patchItem, removeItems } from "../doc/document";
import type { LooseItem } from "../doc/types";
import { useServices } from "../shell/services";
import { contentOf, HEADER, MIN_SIZE, readItem, type ThreeDItem } from "./items";
import { drawingSize } from "./scene";
import { registerSnapshot } from "./snapshots";
import { SOLIDS } from "./solids";
import { threeTexts as t } from "./texts";
import { Viewer, type ModelState } from "./viewer";

type Drag = { px: number; py: number; x: number; y: number; mode: "move" | "size" } | null;

export function ThreeFrame({ raw, session, zoom }: { raw: LooseItem; session: BoardSession; zoom: number }) {
  const item = useMemo(() => readItem(raw), [raw]);
  const services = useServices();
  const canvas = useRef<HTMLCanvasElement>(null);
  const viewer = useRef<Viewer | null>(null);
  const [gl, setGl] = useState(true);
  const [model, setModel] = useState<ModelState>("none");
  const drag = useRef<Drag>(null);
  const patch = (fields: Partial<ThreeDItem>) => session.engine.commit(patchItem(session.engine.doc, "threeDItems", item.id, fields));

  // Rebuilt when what the scene is made of changes; the camera alone only moves the view.
  const content = useMemo(() => contentOf(item), [item.kind, item.geometryPreset, item.sciencePreset, item.modelAsset?.assetHash]);
  const { width, height } = drawingSize(item, HEADER);

  // Made at the frame's first size, which saves resizing the drawing buffer; later sizes reach it through `show`.
  useEffect(() => {
    const v = Viewer.create(canvas.current!, {
      onOrbitEnd: (camera) => session.engine.commit(patchItem(session.engine.doc, "threeDItems", item.id, { camera })),
      onContext: setGl,
      onModel: setModel,
    }, width, height);
    viewer.current = v;
    setGl(v !== null);
    if (!v) return;
    const seen = new IntersectionObserver(([entry]) => v.setOnScreen(entry.isIntersecting));
    seen.observe(canvas.current!);
    return () => {
      seen.disconnect();
      v.dispose();
      viewer.current = null;
    };
  }, [session, item.id]);
  useEffect(() => {
    const v = viewer.current;
    if (!v) return;
    v.show(item, content, width, height, services.readAsset);
    return registerSnapshot(item.id, () => v.snapshot());
  }, [content, item.showGrid, item.wireframe, item.showDashedHiddenEdges, item.drawThrough, width, height]);
  useEffect(() => viewer.current?.setCamera(item.camera), [item.camera]);

  const grab = (mode: "move" | "size") => (e: PointerEvent<Element>) => {
    if (e.button > 0 || (mode === "move" && (e.target as Element).closest("button, select"))) return;
    e.currentTarget.setPointerCapture?.(e.pointerId);
    session.engine.beginGesture();
    drag.current = { px: e.clientX, py: e.clientY, x: mode === "move" ? item.x : item.width, y: mode === "move" ? item.y : item.height, mode };
  };
  const follow = (e: PointerEvent<Element>) => {
    const d = drag.current;
    if (!d) return;
    const x = Math.round(d.x + (e.clientX - d.px) / zoom);
    const y = Math.round(d.y + (e.clientY - d.py) / zoom);
    if (d.mode === "move") patch({ x, y });
    else patch({ width: Math.max(MIN_SIZE.width, x), height: Math.max(MIN_SIZE.height, y) });
  };
  const release = () => (drag.current = null);
  const dragHandlers = (mode: "move" | "size") => ({ onPointerDown: grab(mode), onPointerMove: follow, onPointerUp: release, onPointerCancel: release });

  const glb = content.type === "model" && content.format === "glb";
  const notice = !gl ? null : model === "loading" ? (glb ? t.loadingGlb : t.loadingObj) : model === "failed" ? (glb ? t.failedGlb : t.failedObj) : null;
  const title = item.title || t.modelTitle;
  return (
    <section
      className="three-frame"
      data-draw-through={item.drawThrough || undefined}
      aria-label={t.headerPrefix + title}
      style={{ left: item.x, top: item.y, width: item.width, height: item.height }}
      onPointerDown={(e) => e.stopPropagation()}
    >
      <header className="three-head" {...dragHandlers("move")}>
        <span className="three-title">{t.headerPrefix + title}</span>
      </header>
      <div className="three-area" style={{ width, height }}>
        <canvas ref={canvas} className="three-canvas" style={{ width, height }} aria-hidden data-testid="three-canvas" />
        {!gl && <div className="three-placeholder">{t.placeholderPrefix + title}</div>}
        {notice && <div className="three-notice" role="status">{notice}</div>}
      </div>
      <div className="three-controls">
        {content.type === "solid" && (
          <>
            <select aria-label={t.presetLabel} value={item.geometryPreset} onChange={(e) => {
              const preset = e.target.value as keyof typeof SOLIDS;
              patch({ geometryPreset: preset, title: SOLIDS[preset].name });
            }}>
              {t.presets.map(([id, label]) => <option key={id} value={id}>{label}</option>)}
            </select>
            <button type="button" aria-pressed={item.showDashedHiddenEdges} onClick={() => patch({ showDashedHiddenEdges: !item.showDashedHiddenEdges })}>{t.dashed}</button>
          </>
        )}
        {content.type === "science" && (
          <select aria-label={t.scienceLabel} value={content.preset} onChange={(e) => {
            const [id, , name] = t.sciences.find(([id]) => id === e.target.value)!;
            patch({ sciencePreset: id, title: name });
          }}>
            {t.sciences.map(([id, label]) => <option key={id} value={id}>{label}</option>)}
          </select>
        )}
        {content.type === "model" && content.format === "obj" && (
          <button type="button" aria-pressed={item.wireframe === true} onClick={() => patch({ wireframe: !item.wireframe })}>{t.wireframe}</button>
        )}
        <button type="button" aria-pressed={item.drawThrough} onClick={() => patch({ drawThrough: !item.drawThrough })}>
          {item.drawThrough ? t.drawingThrough : t.drawThrough}
        </button>
        <button type="button" aria-label={t.remove} title={t.remove} onClick={() => session.engine.commit(removeItems(session.engine.doc, "threeDItems", new Set([item.id])))}>
          <Trash2 size={14} aria-hidden />
        </button>
      </div>
      <div className="three-resize" aria-hidden title={t.resize} {...dragHandlers("size")} />
    </section>
  );
}
