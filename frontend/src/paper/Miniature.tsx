// Small cards for the template gallery: a paper's colour with a simplified pattern of its type,
// and a cover swatch with its spine band.
import { useId, type ReactElement, type ReactNode } from "react";
import { displayName, paperById, type CoverPreset, type GridSpec, type Locale } from "./presets";

const W = 128;
const H = 82;
const STEP = 12;

/**
 * A tile repeated over a region, one element however many lines or dots it shows: the gallery
 * draws a dozen miniatures in its first frame, and hundreds of elements would slow it.
 */
function Tiled(props: { x: number; y: number; width: number; height: number; tile: [number, number]; children: ReactNode }) {
  const id = useId();
  const [tileW, tileH] = props.tile;
  return (
    <>
      <pattern id={id} patternUnits="userSpaceOnUse" x={props.x} y={props.y} width={tileW} height={tileH}>
        {props.children}
      </pattern>
      <rect x={props.x} y={props.y} width={props.width} height={props.height} fill={`url(#${id})`} />
    </>
  );
}

function Pattern({ spec }: { spec: GridSpec }): ReactElement | null {
  switch (spec.type) {
    case "lined":
      return (
        <g stroke={spec.line_hex ?? "#e2e8f0"}>
          <Tiled x={0} y={12} width={W} height={H - 12} tile={[W, 8]}>
            <line x1={0} x2={W} y1={4} y2={4} />
          </Tiled>
          <line x1={20} x2={20} y1={0} y2={H} stroke={spec.margin_line_hex ?? "#f5b8b8"} />
        </g>
      );
    case "grid":
    case "cartesian":
      return (
        <g stroke={spec.minor_hex ?? "#e8eef6"}>
          <Tiled x={-STEP / 2} y={-STEP / 2} width={W + STEP / 2} height={H + STEP / 2} tile={[STEP, STEP]}>
            <path d={`M${STEP / 2} 0V${STEP}M0 ${STEP / 2}H${STEP}`} fill="none" />
          </Tiled>
          {spec.type === "cartesian" && (
            <g stroke={spec.axis_hex ?? "#334155"}>
              <line x1={0} x2={W} y1={H / 2} y2={H / 2} />
              <line x1={W / 2} x2={W / 2} y1={0} y2={H} />
            </g>
          )}
        </g>
      );
    case "dots":
      return (
        <Tiled x={4} y={4} width={W - 8} height={H - 4} tile={[8, 8]}>
          <rect x={3.4} y={3.4} width={1.2} height={1.2} fill={spec.dot_hex ?? "#cbd5e1"} />
        </Tiled>
      );
    case "cornell":
      return (
        <g stroke={spec.divider_hex ?? "#94a3b8"}>
          <line x1={0} x2={W} y1={12} y2={12} />
          <line x1={30} x2={30} y1={12} y2={H - 18} />
          <line x1={0} x2={W} y1={H - 18} y2={H - 18} />
        </g>
      );
    case "planner_weekly":
      return (
        <g stroke={spec.line_hex ?? "#cbd5e1"}>
          <rect x={0} y={0} width={W} height={10} fill={spec.accent_hex ?? "#2563eb"} opacity={0.25} stroke="none" />
          {Array.from({ length: 8 }, (_, i) => (W / 7) * i).map((x) => <line key={x} x1={x} x2={x} y1={12} y2={H - 16} />)}
        </g>
      );
    case "planner_daily":
      return (
        <g stroke={spec.line_hex ?? "#e2e8f0"}>
          <rect x={0} y={0} width={W} height={10} fill={spec.accent_hex ?? "#2563eb"} opacity={0.25} stroke="none" />
          <Tiled x={0} y={11} width={46} height={H - 11} tile={[46, 6]}>
            <line x1={0} x2={46} y1={3} y2={3} />
          </Tiled>
          <line x1={46} x2={46} y1={0} y2={H} />
        </g>
      );
    default:
      return null;
  }
}

export function PaperMiniature(props: { paperId: string; locale: Locale; categoryLabel: string }) {
  const preset = paperById(props.paperId);
  return (
    <figure className="paper-miniature" data-paper={preset.id}>
      <svg viewBox={`0 0 ${W} ${H}`} width={W} height={H} aria-hidden="true">
        <rect width={W} height={H} fill={preset.background_hex} />
        <Pattern spec={preset.grid_spec} />
      </svg>
      <figcaption>
        <strong>{displayName(preset, props.locale)}</strong>
        <span>{props.categoryLabel}</span>
      </figcaption>
    </figure>
  );
}

export function CoverSwatch(props: { cover: CoverPreset; locale: Locale }) {
  return (
    <figure className="cover-swatch" data-cover={props.cover.id}>
      <svg viewBox="0 0 64 82" width={64} height={82} aria-hidden="true">
        <rect width={64} height={82} fill={props.cover.primary_hex} />
        <rect width={6} height={82} fill={props.cover.spine_hex} />
      </svg>
      <figcaption>{displayName(props.cover, props.locale)}</figcaption>
    </figure>
  );
}
