// The board: dry and wet canvases under one widget layer transformed with the camera.
import { useEffect, useId, useLayoutEffect, useRef } from "react";
import { currentBoard } from "../doc/document";
import type { TextItem } from "../doc/types";
import { boardLabel, boardTexts, textBoxLabel } from "./boardTexts";
import type { BoardPointerEvent } from "./engine";
import { fitTextHeight, onFontsLoaded } from "./fitText";
import type { BoardSession } from "./session";
import { useBoard } from "./useBoard";
import { widgetKinds, type WidgetPlace } from "./widgets";
import "./board.css";

function coalesced(e: PointerEvent): BoardPointerEvent[] {
  return typeof e.getCoalescedEvents === "function" ? e.getCoalescedEvents() : [];
}

export function BoardView({ session }: { session: BoardSession }) {
  const host = useRef<HTMLDivElement>(null);
  const dry = useRef<HTMLCanvasElement>(null);
  const wet = useRef<HTMLCanvasElement>(null);
  const { snapshot, doc, focusText } = useBoard(session);
  const engine = session.engine;
  const hint = useId();

  useLayoutEffect(() => {
    const el = host.current!;
    const r = el.getBoundingClientRect();
    engine.attach({ dry: dry.current!, wet: wet.current! }, r.width, r.height, window.devicePixelRatio || 1);
    const observer = new ResizeObserver(() => {
      const box = el.getBoundingClientRect();
      engine.resize(box.width, box.height, window.devicePixelRatio || 1);
    });
    observer.observe(el);
    const wheel = (e: WheelEvent) => {
      e.preventDefault();
      engine.wheel(e, el.getBoundingClientRect());
    };
    el.addEventListener("wheel", wheel, { passive: false });
    // A widget drag is one undo step, however it ends.
    const endGesture = () => engine.endGesture();
    window.addEventListener("pointerup", endGesture);
    window.addEventListener("pointercancel", endGesture);
    return () => {
      observer.disconnect();
      el.removeEventListener("wheel", wheel);
      window.removeEventListener("pointerup", endGesture);
      window.removeEventListener("pointercancel", endGesture);
      engine.detach();
    };
  }, [engine]);

  const rect = () => host.current!.getBoundingClientRect();
  const board = currentBoard(doc);
  const kinds = (place: WidgetPlace) =>
    widgetKinds(place).map((Kind, k) => <Kind key={`${place}${k}`} session={session} board={board} zoom={snapshot.zoom} />);

  return (
    <div
      ref={host}
      className="board"
      data-testid="board"
      // One focusable working surface: screen readers hear what it is and how to write on it
      // without a pointer; the canvases themselves are only pixels.
      role="application"
      aria-label={boardLabel(snapshot)}
      aria-describedby={hint}
      tabIndex={0}
      onKeyDown={(e) => {
        if (e.target !== e.currentTarget || e.key !== "Enter" || e.ctrlKey || e.metaKey || e.altKey) return;
        if (snapshot.tool !== "text") return;
        e.preventDefault();
        session.placeTextInView();
      }}
      onPointerDown={(e) => {
        if (e.button > 0) return;
        host.current!.setPointerCapture?.(e.pointerId);
        engine.pointerDown(e.nativeEvent, rect());
      }}
      onPointerMove={(e) => engine.pointerMove(e.nativeEvent, rect(), coalesced(e.nativeEvent))}
      onPointerUp={(e) => engine.pointerUp(e.nativeEvent, rect())}
      onPointerCancel={(e) => engine.pointerCancel(e.nativeEvent)}
      onPointerLeave={() => engine.pointerLeave()}
    >
      <span id={hint} hidden>
        {boardTexts.boardHint}
      </span>
      <canvas ref={dry} className="board-canvas" aria-hidden="true" />
      <canvas ref={wet} className="board-canvas" aria-hidden="true" />
      <div
        className="widget-layer"
        style={{ transform: `translate(${snapshot.panX}px, ${snapshot.panY}px) scale(${snapshot.zoom})` }}
      >
        {kinds("under-texts")}
        {board.texts.map((t) => (
          <TextBox key={t.id} item={t} session={session} zoom={snapshot.zoom} focus={focusText === t.id} />
        ))}
        {kinds("widgets")}
      </div>
      {kinds("overlay")}
    </div>
  );
}

function TextBox({ item, session, zoom, focus }: { item: TextItem; session: BoardSession; zoom: number; focus: boolean }) {
  const area = useRef<HTMLTextAreaElement>(null);
  const drag = useRef<{ x: number; y: number; ox: number; oy: number } | null>(null);
  useEffect(() => {
    if (focus) area.current?.focus();
  }, [focus]);
  // The height follows the wrapped text as it is typed, loaded or restyled, and when fonts arrive.
  useLayoutEffect(() => fitTextHeight(area.current!), [item.text, item.width, item.fontSize]);
  useEffect(() => onFontsLoaded(() => fitTextHeight(area.current!)), []);
  const stop = (e: React.PointerEvent) => e.stopPropagation();
  return (
    <div className="text-box" style={{ left: item.x, top: item.y, width: item.width }} onPointerDown={stop}>
      <div
        className="text-box-grip"
        title={boardTexts.textBoxMove}
        onPointerDown={(e) => {
          e.stopPropagation();
          e.currentTarget.setPointerCapture?.(e.pointerId);
          session.engine.beginGesture();
          drag.current = { x: e.clientX, y: e.clientY, ox: item.x, oy: item.y };
        }}
        onPointerMove={(e) => {
          const d = drag.current;
          if (!d) return;
          session.editText(item.id, { x: d.ox + (e.clientX - d.x) / zoom, y: d.oy + (e.clientY - d.y) / zoom });
        }}
        onPointerUp={() => (drag.current = null)}
        onPointerCancel={() => (drag.current = null)}
      />
      <textarea
        ref={area}
        aria-label={textBoxLabel(item.text)}
        value={item.text}
        style={{ color: item.color, fontSize: item.fontSize }}
        rows={1}
        onChange={(e) => session.editText(item.id, { text: e.target.value })}
        onBlur={() => session.leaveText(item.id)}
      />
    </div>
  );
}
