// Small cards for the template gallery: a paper's colour with a simplified pattern of its type,
// and a cover swatch with its spine band.
import type { ReactElement } from "react";
import { displayName, paperById, type CoverPreset, type GridSpec, type Locale } from "./presets";

const W = 128;
const H = 82;
const STEP = 12;

function range(from: number, to: number, step: number): number[] {
  const out: number[] = [];
  for (let v = from; v < to; v += step) out.push(v);
  return out;
}

function pattern(spec: GridSpec): ReactElement | null {
  switch (spec.type) {
    case "lined":
      return (
        <g stroke={spec.line_hex ?? "#e2e8f0"}>
          {range(16, H, 8).map((y) => <line key={y} x1={0} x2={W} y1={y} y2={y} />)}
          <line x1={20} x2={20} y1={0} y2={H} stroke={spec.margin_line_hex ?? "#f5b8b8"} />
        </g>
      );
    case "grid":
    case "cartesian":
      return (
        <g stroke={spec.minor_hex ?? "#e8eef6"}>
          {range(0, W, STEP).map((x) => <line key={`x${x}`} x1={x} x2={x} y1={0} y2={H} />)}
          {range(0, H, STEP).map((y) => <line key={`y${y}`} x1={0} x2={W} y1={y} y2={y} />)}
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
        <g fill={spec.dot_hex ?? "#cbd5e1"}>
          {range(8, H, 8).flatMap((y) => range(8, W, 8).map((x) => <rect key={`${x},${y}`} x={x - 0.6} y={y - 0.6} width={1.2} height={1.2} />))}
        </g>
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
          {range(0, W + 1, W / 7).map((x) => <line key={x} x1={x} x2={x} y1={12} y2={H - 16} />)}
        </g>
      );
    case "planner_daily":
      return (
        <g stroke={spec.line_hex ?? "#e2e8f0"}>
          <rect x={0} y={0} width={W} height={10} fill={spec.accent_hex ?? "#2563eb"} opacity={0.25} stroke="none" />
          {range(14, H, 6).map((y) => <line key={y} x1={0} x2={46} y1={y} y2={y} />)}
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
        {pattern(preset.grid_spec)}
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
