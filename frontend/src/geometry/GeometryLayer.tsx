// The construction drawn as SVG in the board's widget layer (board units, under the camera's
// transform). It covers the page, or the view on the infinite board, and takes pointer input only
// while the geometry tool is active. Each figure is its own element keyed by object id and redrawn
// only when what it shows changed, so a drag touches just the objects that moved: React renders the
// elements and their look (grouped in chunks, so that it compares rather than re-renders unchanged
// ones), and their positions are written onto them directly.
import { memo, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { BoardSession } from "../board/session";
import { useBoard } from "../board/useBoard";
import { currentBoard } from "../doc/document";
import { evaluated } from "./evaluate";
import { figures, LOOK, pageWindow, sameLook, viewRect, viewWindow, type Figure } from "./figures";
import { FigurePlacer } from "./placement";
import type { ConstructionTool, ToolPoint } from "./tool";
import { useToolState } from "./useToolState";
import "./geometry.css";

// Elements carry what a figure looks like; where it lies is written by the layer's placer after
// each render, so moving figures re-render no element.
const FigureShape = memo(
  function FigureShape({ figure: f, placer }: { figure: Figure; placer: FigurePlacer }) {
    // With a cleanup returned, React never calls the ref with null.
    const ref = (el: Element | null) => (el ? placer.attach(f.id, el) : undefined);
    switch (f.kind) {
      case "line":
        return <line ref={ref} data-id={f.id} stroke={f.color} />;
      case "circle":
        return <circle ref={ref} data-id={f.id} stroke={f.color} fill="none" />;
      case "polygon":
        return <polygon ref={ref} data-id={f.id} stroke={f.color} fill={LOOK.polygonFill} />;
      case "point":
        return (
          <g ref={ref} data-id={f.id} fill={f.color}>
            <circle r={f.r} />
            {f.label !== "" && (
              <text x={LOOK.labelDx} y={LOOK.labelDy}>
                {f.label}
              </text>
            )}
          </g>
        );
    }
  },
  (a, b) => a.placer === b.placer && sameLook(a.figure, b.figure),
);

/** Figures are rendered in chunks of this many, so that a change re-renders one chunk's elements. */
const CHUNK = 32;

const FigureChunk = memo(
  function FigureChunk({ figures, placer }: { figures: readonly Figure[]; placer: FigurePlacer }) {
    return figures.map((f) => <FigureShape key={f.id} figure={f} placer={placer} />);
  },
  (a, b) => a.placer === b.placer && a.figures.length === b.figures.length && a.figures.every((f, i) => sameLook(f, b.figures[i])),
);

function chunks(figures: readonly Figure[], placer: FigurePlacer) {
  const parts = [];
  for (let i = 0; i < figures.length; i += CHUNK) parts.push(<FigureChunk key={i} figures={figures.slice(i, i + CHUNK)} placer={placer} />);
  return parts;
}

export function GeometryLayer({ session, tool }: { session: BoardSession; tool: ConstructionTool }) {
  const { doc, snapshot } = useBoard(session);
  const state = useToolState(tool);
  const svg = useRef<SVGSVGElement>(null);
  const [placer] = useState(() => new FigurePlacer());
  /** The one pointer the tool follows; others are ignored until it is lifted. */
  const pointer = useRef<number | null>(null);
  const board = currentBoard(doc);
  const objects = board.geometry;
  const active = snapshot.tool === "geometry";
  const paged = snapshot.mode === "paged";
  const camera = { ...session.engine.view, zoom: snapshot.zoom, panX: snapshot.panX, panY: snapshot.panY };
  const frame = paged ? { x: 0, y: 0, width: board.width, height: board.height } : viewRect(camera);
  const clip = paged ? pageWindow(board.width, board.height) : viewWindow(camera);

  const highlighted = useMemo(() => new Set(state.selected === null ? state.pending : [...state.pending, state.selected]), [state.pending, state.selected]);
  const { shapes, points } = useMemo(
    () => figures(objects, evaluated(objects), clip, highlighted),
    // The window by value: on the infinite board it changes only now and then.
    [objects, highlighted, clip.cx, clip.cy, clip.r],
  );

  // After every render, once the elements of new figures exist: only moved figures are written.
  useLayoutEffect(() => {
    placer.place(shapes);
    placer.place(points);
  });

  if (objects.length === 0 && !active) return null;

  /** The board point under the pointer: the element spans `frame` in board units. */
  const at = (e: React.PointerEvent): ToolPoint => {
    const r = svg.current!.getBoundingClientRect();
    return {
      x: frame.x + ((e.clientX - r.left) * frame.width) / r.width,
      y: frame.y + ((e.clientY - r.top) * frame.height) / r.height,
      sx: e.clientX,
      sy: e.clientY,
    };
  };

  return (
    <svg
      ref={svg}
      className="geometry-layer"
      data-testid="geometry-layer"
      style={{ left: frame.x, top: frame.y, width: frame.width, height: frame.height, pointerEvents: active ? "auto" : "none" }}
      viewBox={`${frame.x} ${frame.y} ${frame.width} ${frame.height}`}
      onPointerDown={(e) => {
        e.stopPropagation();
        if (e.button > 0 || pointer.current !== null) return;
        pointer.current = e.pointerId;
        e.currentTarget.setPointerCapture?.(e.pointerId);
        session.engine.beginGesture();
        tool.press(at(e));
      }}
      onPointerMove={(e) => {
        e.stopPropagation();
        if (e.pointerId === pointer.current) tool.move(at(e));
      }}
      // A press and its release are one undo step, a drag included.
      onPointerUp={(e) => {
        if (e.pointerId !== pointer.current) return;
        pointer.current = null;
        tool.release();
        session.engine.endGesture();
      }}
      onPointerCancel={(e) => {
        if (e.pointerId !== pointer.current) return;
        pointer.current = null;
        tool.cancel();
        session.engine.endGesture();
      }}
    >
      <g className="geometry-shapes" strokeWidth={LOOK.lineWidth} strokeLinecap="round" strokeLinejoin="round">
        {chunks(shapes, placer)}
      </g>
      <g className="geometry-points" fontSize={LOOK.labelSize} fontFamily={LOOK.labelFont} fontStyle="italic">
        {chunks(points, placer)}
      </g>
    </svg>
  );
}
