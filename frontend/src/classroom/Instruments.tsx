// The drawing instruments over the board, in board units: each is dragged by its body and hidden
// by its own "×"; the ruler and compass stamp an overlay line or circle in the pen's colour.
import { X } from "lucide-react";
import type { BoardSession } from "../board/session";
import type { StemTools } from "../doc/types";
import { stamped, withInstrument, type Instrument } from "./edits";
import { axesGrid, clampRadius, compassCircle, COMPASS_MAX, COMPASS_MIN, protractorTicks, rotated, RULER_HEIGHT, rulerLine, rulerTicks, type Pen } from "./instruments";
import { classroomTexts as t } from "./texts";
import { useBoardDrag } from "./useBoardDrag";

interface Props<K extends Instrument> {
  tool: NonNullable<StemTools[K]>;
  session: BoardSession;
  zoom: number;
}

function useInstrument<K extends Instrument>(key: K, { tool, session, zoom }: Props<K>) {
  const doc = () => session.engine.doc;
  const set = (fields: Partial<NonNullable<StemTools[K]>>) => {
    const now = doc().stemTools[key];
    if (now) session.engine.commit(withInstrument(doc(), key, { ...now, ...fields }));
  };
  const drag = useBoardDrag(session, zoom, tool, (x, y) => {
    if (x !== doc().stemTools[key]?.x || y !== doc().stemTools[key]?.y) set({ x, y } as Partial<NonNullable<StemTools[K]>>);
  });
  const hide = () => session.engine.commit(withInstrument(doc(), key, null));
  const pen = (): Pen => {
    const { color, width } = session.engine.snapshot();
    return { color, width };
  };
  const stamp = (shape: (pen: Pen) => Parameters<typeof stamped>[1]) => session.engine.commit(stamped(doc(), shape(pen())));
  return { set, drag, hide, stamp };
}

function Close({ label, onClick }: { label: string; onClick(): void }) {
  return (
    <button type="button" aria-label={label} title={label} onClick={onClick}>
      <X size={14} aria-hidden />
    </button>
  );
}

export function Ruler(props: Props<"ruler">) {
  const { tool } = props;
  const { set, drag, hide, stamp } = useInstrument("ruler", props);
  return (
    <div className="instrument ruler" style={{ left: tool.x, top: tool.y, width: tool.length, height: RULER_HEIGHT, transform: `rotate(${tool.angle}deg)` }} {...drag}>
      <svg width={tool.length} height={RULER_HEIGHT} aria-hidden>
        {rulerTicks(tool.length).map((tick) => (
          <g key={tick.x}>
            <line x1={tick.x} y1={0} x2={tick.x} y2={tick.long ? 14 : 8} />
            {tick.label && <text x={tick.x} y={26}>{tick.label}</text>}
          </g>
        ))}
      </svg>
      <div className="instrument-bar" role="toolbar" aria-label={t.ruler + Math.round(tool.angle) + "°"}>
        <span>{t.ruler + Math.round(tool.angle) + "°"}</span>
        <button type="button" onClick={() => set({ angle: rotated(tool.angle) })}>{t.rotate}</button>
        <button type="button" onClick={() => stamp((pen) => rulerLine(props.session.engine.doc.stemTools.ruler ?? tool, pen))}>{t.stampLine}</button>
        <Close label={t.hideRuler} onClick={hide} />
      </div>
    </div>
  );
}

export function Protractor(props: Props<"protractor">) {
  const { tool } = props;
  const { set, drag, hide } = useInstrument("protractor", props);
  const r = tool.radius;
  const at = (degrees: number, distance: number) => {
    const rad = (degrees * Math.PI) / 180;
    return { x: r - Math.cos(rad) * distance, y: r - Math.sin(rad) * distance };
  };
  return (
    <div className="instrument protractor" style={{ left: tool.x, top: tool.y, width: 2 * r, height: r, transform: `rotate(${tool.angle}deg)`, transformOrigin: `${r}px ${r}px` }} {...drag}>
      <svg width={2 * r} height={r + 1} aria-hidden>
        <path d={`M 0 ${r} A ${r} ${r} 0 0 1 ${2 * r} ${r} Z`} className="protractor-body" />
        {protractorTicks().map(({ degrees, long }) => {
          const outer = at(degrees, r);
          const inner = at(degrees, r - (long ? 16 : 9));
          const label = at(degrees, r - 28);
          return (
            <g key={degrees}>
              <line x1={outer.x} y1={outer.y} x2={inner.x} y2={inner.y} />
              {long && <text x={label.x} y={label.y}>{degrees + "°"}</text>}
            </g>
          );
        })}
        <circle cx={r} cy={r} r={3.5} className="protractor-centre" />
      </svg>
      <div className="instrument-bar" role="toolbar" aria-label={t.protractorTitle}>
        <button type="button" onClick={() => set({ angle: rotated(tool.angle) })}>{t.rotateProtractor + tool.angle + "°)"}</button>
        <Close label={t.hideProtractor} onClick={hide} />
      </div>
    </div>
  );
}

export function Compass(props: Props<"compass">) {
  const { tool } = props;
  const { set, drag, hide, stamp } = useInstrument("compass", props);
  const r = tool.radius;
  return (
    <div className="instrument compass" style={{ left: tool.x - r, top: tool.y - r, width: 2 * r, height: 2 * r }} {...drag}>
      <svg width={2 * r} height={2 * r} aria-hidden>
        <circle cx={r} cy={r} r={r - 1} className="compass-circle" />
        <circle cx={r} cy={r} r={3} className="compass-centre" />
      </svg>
      <div className="instrument-bar" role="toolbar" aria-label={t.compassTitle}>
        <span>{"R=" + r + "px"}</span>
        <input type="range" min={COMPASS_MIN} max={COMPASS_MAX} value={r} aria-label={t.compassRadius} onChange={(e) => set({ radius: clampRadius(Number(e.target.value)) })} />
        <button type="button" onClick={() => stamp((pen) => compassCircle(props.session.engine.doc.stemTools.compass ?? tool, pen))}>{t.stampCircle}</button>
        <Close label={t.hideCompass} onClick={hide} />
      </div>
    </div>
  );
}

export function Axes(props: Props<"axes2d">) {
  const { tool } = props;
  const { drag, hide } = useInstrument("axes2d", props);
  const { width: w, height: h } = tool;
  const { xs, ys } = axesGrid(tool);
  const cx = w / 2;
  const cy = h / 2;
  return (
    <div className="instrument axes" style={{ left: tool.x, top: tool.y, width: w, height: h }}>
      <svg width={w} height={h} aria-hidden>
        {xs.map((x) => <line key={`x${x}`} className="axes-grid" x1={x} y1={0} x2={x} y2={h} />)}
        {ys.map((y) => <line key={`y${y}`} className="axes-grid" x1={0} y1={y} x2={w} y2={y} />)}
        <line className="axes-axis" x1={12} y1={cy} x2={w - 12} y2={cy} />
        <line className="axes-axis" x1={cx} y1={h - 12} x2={cx} y2={12} />
        <path className="axes-arrow" d={`M ${w - 12} ${cy} l -9 -5 v 10 Z M ${cx} 12 l -5 9 h 10 Z`} />
        <text x={w - 16} y={cy - 8}>x</text>
        <text x={cx + 8} y={18}>y</text>
        <text x={cx - 14} y={cy + 16}>O</text>
      </svg>
      <div className="instrument-bar axes-handle" {...drag}>
        <span>{t.axesHandle}</span>
        <Close label={t.hideAxes} onClick={hide} />
      </div>
    </div>
  );
}
