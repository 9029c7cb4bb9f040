// The construction drawn as SVG in the board's widget layer (board units, under the camera's
// transform). It covers the page, or the view on the infinite board, and takes pointer input only
// while the geometry tool is active. Each figure is its own element keyed by object id and redrawn
// only when what it shows changed, so a drag touches just the objects that moved.
import { memo, useMemo, useRef } from "react";
import type { BoardSession } from "../board/session";
import { useBoard } from "../board/useBoard";
import { currentBoard } from "../doc/document";
import { evaluated } from "./evaluate";
import { figures, LOOK, pageWindow, sameFigure, viewRect, viewWindow, type Figure } from "./figures";
import type { ConstructionTool, ToolPoint } from "./tool";
import { useToolState } from "./useToolState";
import "./geometry.css";

const FigureShape = memo(
  function FigureShape({ figure: f }: { figure: Figure }) {
    switch (f.kind) {
      case "line":
        return <line data-id={f.id} x1={f.x1} y1={f.y1} x2={f.x2} y2={f.y2} stroke={f.color} />;
      case "circle":
        return <circle data-id={f.id} cx={f.cx} cy={f.cy} r={f.r} stroke={f.color} fill="none" />;
      case "polygon":
        return <polygon data-id={f.id} points={f.points.join(" ")} stroke={f.color} fill={LOOK.polygonFill} />;
      case "point":
        return (
          <g data-id={f.id}>
            <circle cx={f.x} cy={f.y} r={f.r} fill={f.color} />
            {f.label !== "" && (
              <text x={f.x + LOOK.labelDx} y={f.y + LOOK.labelDy} fill={f.color}>
                {f.label}
              </text>
            )}
          </g>
        );
    }
  },
  (a, b) => sameFigure(a.figure, b.figure),
);

export function GeometryLayer({ session, tool }: { session: BoardSession; tool: ConstructionTool }) {
  const { doc, snapshot } = useBoard(session);
  const state = useToolState(tool);
  const svg = useRef<SVGSVGElement>(null);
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
        // One undo step for whatever the press does, a whole drag included.
        session.engine.beginGesture();
        tool.press(at(e));
      }}
      onPointerMove={(e) => {
        e.stopPropagation();
        if (e.pointerId === pointer.current) tool.move(at(e));
      }}
      onPointerUp={(e) => {
        e.stopPropagation();
        if (e.pointerId !== pointer.current) return;
        pointer.current = null;
        tool.release();
      }}
      onPointerCancel={(e) => {
        if (e.pointerId !== pointer.current) return;
        pointer.current = null;
        tool.cancel();
      }}
    >
      <g className="geometry-shapes" strokeWidth={LOOK.lineWidth} strokeLinecap="round" strokeLinejoin="round">
        {shapes.map((f) => (
          <FigureShape key={f.id} figure={f} />
        ))}
      </g>
      <g className="geometry-points" fontSize={LOOK.labelSize} fontFamily={LOOK.labelFont} fontStyle="italic">
        {points.map((f) => (
          <FigureShape key={f.id} figure={f} />
        ))}
      </g>
    </svg>
  );
}
