// The command ring overlay: its opener (anchor, edge tab, or none in variant "B"), the wedges of
// ring 1 or 2 with the suggestions of ring 3 around them, and the backdrop that closes it. It
// reads the board but never asks it to redraw.
import { useEffect, useLayoutEffect, useRef } from "react";
import { useStore } from "zustand";
import type { BoardSession } from "../board/session";
import { useApp } from "../shell/hooks";
import { useServices } from "../shell/services";
import { settingsStore } from "../shell/settings";
import { useHasAction } from "../shell/useActions";
import { RING_RADII, ringSweep, polar, wedgeAngles, wedgePath, JOURNEYS, type RingGroup } from "./ring";
import { openRingAt, pickRingItem, ringContent, ringStore } from "./workspaceActions";
import { workspaceTexts as W } from "./workspaceTexts";

interface Wedge {
  key: string;
  title: string;
  subtitle: string;
}

interface WedgesProps {
  wedges: Wedge[];
  radii: readonly [number, number];
  cx: number;
  cy: number;
  onPick: (key: string) => void;
  /** A click that completes a press made on the ring (not the tap that opened it). */
  onClickPick: (key: string) => void;
}

function Wedges({ wedges, radii, cx, cy, onPick, onClickPick }: WedgesProps) {
  const variant = useStore(settingsStore, (s) => s.radialVariant);
  const edge = useStore(settingsStore, (s) => s.radialEdge);
  const angles = wedgeAngles(wedges.length, ringSweep(variant, edge));
  const [r0, r1] = radii;
  return (
    <>
      {wedges.map((wedge, i) => {
        const { from, to } = angles[i]!;
        const mid = polar(cx, cy, (r0 + r1) / 2, (from + to) / 2);
        return (
          <g
            key={wedge.key}
            role="menuitem"
            tabIndex={-1}
            className="ring-wedge"
            data-key={wedge.key}
            onClick={(e) => {
              e.stopPropagation();
              onClickPick(wedge.key);
            }}
            onKeyDown={(e) => {
              if (e.key !== "Enter" && e.key !== " ") return;
              e.preventDefault();
              e.stopPropagation();
              onPick(wedge.key);
            }}
          >
            <path d={wedgePath(cx, cy, r0, r1, from, to)} />
            <text x={mid.x} y={mid.y - 6} textAnchor="middle" className="ring-title">
              {`${wedge.key} ${wedge.title}`}
            </text>
            <text x={mid.x} y={mid.y + 9} textAnchor="middle" className="ring-subtitle">
              {wedge.subtitle}
            </text>
          </g>
        );
      })}
    </>
  );
}

/** The open ring, over the whole window. */
function RingOverlay({ session }: { session: BoardSession }) {
  const services = useServices();
  const ring = useStore(ringStore(services), (s) => s.ring);
  const menu = useRef<SVGSVGElement>(null);
  const returnFocus = useRef<Element | null>(null);
  // The click that follows the double tap opening the ring lands on it: only a press made on the
  // ring itself picks.
  const pressed = useRef(false);
  useHasAction(); // re-renders when actions are registered
  const open = ring.kind !== "closed";

  // Focus moves into the ring when it opens and back where it was when it closes.
  useLayoutEffect(() => {
    if (!open) return;
    pressed.current = false;
    returnFocus.current = document.activeElement;
    return () => (returnFocus.current as HTMLElement | null)?.focus?.();
  }, [open]);
  useEffect(() => {
    menu.current?.querySelector<SVGGElement>("[role=menuitem]")?.focus();
  }, [ring]);

  if (ring.kind === "closed") return null;
  const { items, suggestions, journey, label } = ringContent(services, session);
  const group = ring.kind === "ring2" ? (items.find((i) => i.id === ring.group) as RingGroup | undefined) : undefined;
  const level: Wedge[] = group ? group.children : items;
  const pick = (key: string) => pickRingItem(services, key);
  const clickPick = (key: string) => {
    if (pressed.current) pick(key);
    pressed.current = false;
  };
  const { x, y } = ring;
  const close = () => void services.background(() => services.actions.run("ui:close-ring"));
  const onKeyDown = (e: React.KeyboardEvent) => {
    if (e.key !== "ArrowRight" && e.key !== "ArrowLeft" && e.key !== "ArrowDown" && e.key !== "ArrowUp") return;
    e.preventDefault();
    const all = [...(menu.current?.querySelectorAll<SVGGElement>("[role=menuitem]") ?? [])];
    const at = all.indexOf(document.activeElement as SVGGElement);
    const step = e.key === "ArrowRight" || e.key === "ArrowDown" ? 1 : -1;
    all[(at + step + all.length) % all.length]?.focus();
  };
  return (
    <div className="ring-backdrop" data-testid="ring-backdrop" onPointerDown={(e) => e.target === e.currentTarget && close()}>
      <svg
        ref={menu}
        className="ring"
        role="menu"
        aria-label={W.ringMenu}
        width="100%"
        height="100%"
        onKeyDown={onKeyDown}
        onPointerDown={() => (pressed.current = true)}
      >
        <Wedges wedges={level} radii={RING_RADII.inner} cx={x} cy={y} onPick={pick} onClickPick={clickPick} />
        <Wedges
          wedges={suggestions.map((s) => ({ key: s.key, title: s.title, subtitle: "" }))}
          radii={RING_RADII.outer}
          cx={x}
          cy={y}
          onPick={pick}
          onClickPick={clickPick}
        />
        <g
          className="ring-centre"
          onClick={(e) => {
            e.stopPropagation();
            clickPick(group ? "0" : "Escape");
          }}
        >
          <circle cx={x} cy={y} r={46} />
          <text x={x} y={y - 4} textAnchor="middle" className="ring-title">
            {group ? W.ringBack : W.ringClose}
          </text>
          <text x={x} y={y + 12} textAnchor="middle" className="ring-subtitle" data-testid="ring-step">
            {label}
          </text>
        </g>
      </svg>
      <p className="ring-caption" style={{ left: x, top: Math.min(window.innerHeight - 28, y + RING_RADII.outer[1] + 12) }}>
        {W.ringCaption(JOURNEYS[journey as keyof typeof JOURNEYS].name)}
      </p>
    </div>
  );
}

/** The opener of variants "A" (a floating anchor) and "C" (a tab on the window edge). */
function RingOpener() {
  const services = useServices();
  const variant = useStore(settingsStore, (s) => s.radialVariant);
  const edge = useStore(settingsStore, (s) => s.radialEdge);
  const closed = useStore(ringStore(services), (s) => s.ring.kind === "closed");
  if (variant === "B" || !closed) return null;
  const open = () => void services.background(() => services.actions.run("ui:command-ring"));
  if (variant === "A")
    return (
      <button type="button" className="ring-anchor" aria-label={W.ringAnchorLabel} title={W.ringAnchorLabel} onClick={open}>
        {W.ringAnchor}
      </button>
    );
  return <button type="button" className={`ring-edge ring-edge-${edge}`} aria-label={W.ringAnchorLabel} title={W.ringAnchorLabel} onClick={open} />;
}

export function CommandRing({ session }: { session: BoardSession }) {
  const services = useServices();
  const presenting = useApp((s) => s.presenting);
  // Variant "B": a finger's double tap on the board opens the ring where it landed.
  useEffect(
    () =>
      session.onDoubleTap((tap) => {
        const { radialVariant } = settingsStore.getState();
        const board = document.querySelector("[data-testid=board]")?.getBoundingClientRect();
        if (radialVariant !== "B" || tap.size > 40 || !board) return;
        openRingAt(services, board.left + tap.x, board.top + tap.y);
      }),
    [services, session],
  );
  return (
    <>
      {!presenting && <RingOpener />}
      <RingOverlay session={session} />
    </>
  );
}

