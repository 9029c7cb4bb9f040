// The rulers above and left of the board: two small canvases drawn again only when the camera or
// the page changes, the page's extent highlighted in paged mode, "cm" in the corner.
import { useEffect, useRef } from "react";
import type { BoardSession } from "../board/session";
import { useBoard } from "../board/useBoard";
import { currentBoard } from "../doc/document";
import { useApp } from "../shell/hooks";
import { rulerTicks } from "./rulers";
import { workspaceTexts as W } from "./workspaceTexts";

export const RULER_SIZE = 22;

function drawTrack(canvas: HTMLCanvasElement, vertical: boolean, zoom: number, pan: number, extent: [number, number] | null): void {
  const box = canvas.getBoundingClientRect();
  const dpr = window.devicePixelRatio || 1;
  const length = vertical ? box.height : box.width;
  canvas.width = Math.round(box.width * dpr);
  canvas.height = Math.round(box.height * dpr);
  const g = canvas.getContext("2d");
  if (!g) return;
  g.scale(dpr, dpr);
  g.fillStyle = "#f1f5f9";
  g.fillRect(0, 0, box.width, box.height);
  if (extent) {
    g.fillStyle = "#ffffff";
    const [from, to] = extent;
    if (vertical) g.fillRect(0, from, RULER_SIZE, to - from);
    else g.fillRect(from, 0, to - from, RULER_SIZE);
  }
  g.strokeStyle = "#64748b";
  g.fillStyle = "#334155";
  g.font = "10px system-ui, sans-serif";
  g.lineWidth = 1;
  g.beginPath();
  for (const tick of rulerTicks(length, zoom, pan)) {
    const size = tick.major ? 10 : 5;
    const at = Math.round(tick.pos) + 0.5;
    if (vertical) {
      g.moveTo(RULER_SIZE - size, at);
      g.lineTo(RULER_SIZE, at);
    } else {
      g.moveTo(at, RULER_SIZE - size);
      g.lineTo(at, RULER_SIZE);
    }
    if (tick.label !== undefined) {
      if (vertical) g.fillText(String(tick.label), 2, at + 10);
      else g.fillText(String(tick.label), at + 2, 10);
    }
  }
  g.stroke();
}

export function Rulers({ session }: { session: BoardSession }) {
  const { snapshot, doc } = useBoard(session);
  const show = useApp((s) => s.showRuler);
  const top = useRef<HTMLCanvasElement>(null);
  const left = useRef<HTMLCanvasElement>(null);
  const board = currentBoard(doc);
  const { zoom, panX, panY, mode } = snapshot;
  const paged = mode === "paged";
  const { width, height } = board;

  useEffect(() => {
    if (!show || !top.current || !left.current) return;
    const draw = () => {
      drawTrack(top.current!, false, zoom, panX, paged ? [panX, panX + width * zoom] : null);
      drawTrack(left.current!, true, zoom, panY, paged ? [panY, panY + height * zoom] : null);
    };
    draw();
    const observer = new ResizeObserver(draw);
    observer.observe(top.current);
    observer.observe(left.current);
    return () => observer.disconnect();
  }, [show, zoom, panX, panY, paged, width, height]);

  if (!show) return null;
  return (
    <>
      <span className="ruler-corner">{W.rulerCorner}</span>
      <canvas ref={top} className="ruler ruler-top" aria-hidden="true" />
      <canvas ref={left} className="ruler ruler-left" aria-hidden="true" />
    </>
  );
}
