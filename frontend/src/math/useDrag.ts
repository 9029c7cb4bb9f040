// A pointer drag over a widget, in board units: the distance is kept in local state and shown on
// animation frames, and the document is changed once, when the gesture ends (one undo step, and
// no commit per pointer move).
import { useEffect, useRef, useState, type PointerEvent } from "react";

export interface Drag {
  /** The distance dragged so far, or null when no drag is on. */
  delta: [number, number] | null;
  handlers: {
    onPointerDown(e: PointerEvent<Element>): void;
    onPointerMove(e: PointerEvent<Element>): void;
    onPointerUp(e: PointerEvent<Element>): void;
    onPointerCancel(e: PointerEvent<Element>): void;
  };
}

export function useDrag(zoom: number, onEnd: (dx: number, dy: number) => void): Drag {
  const [delta, setDelta] = useState<[number, number] | null>(null);
  const start = useRef<{ x: number; y: number } | null>(null);
  const latest = useRef<[number, number]>([0, 0]);
  const frame = useRef(0);
  useEffect(() => () => cancelAnimationFrame(frame.current), []);
  const distance = (e: PointerEvent<Element>): [number, number] => [(e.clientX - start.current!.x) / zoom, (e.clientY - start.current!.y) / zoom];
  const stop = (e: PointerEvent<Element>, commit: boolean) => {
    if (!start.current) return;
    const [dx, dy] = distance(e);
    start.current = null;
    cancelAnimationFrame(frame.current);
    setDelta(null);
    if (commit && (dx !== 0 || dy !== 0)) onEnd(dx, dy);
  };
  return {
    delta,
    handlers: {
      onPointerDown(e) {
        if (e.button > 0) return;
        e.stopPropagation();
        e.currentTarget.setPointerCapture?.(e.pointerId);
        start.current = { x: e.clientX, y: e.clientY };
        latest.current = [0, 0];
        setDelta([0, 0]);
      },
      onPointerMove(e) {
        if (!start.current) return;
        latest.current = distance(e);
        cancelAnimationFrame(frame.current);
        frame.current = requestAnimationFrame(() => setDelta(latest.current));
      },
      onPointerUp: (e) => stop(e, true),
      onPointerCancel: (e) => stop(e, false),
    },
  };
}
