// A layout drawn as SVG: sharp at any camera zoom, and readable by tests.
import { arrowHead, CURVE_WIDTH, DOT_RADIUS, LINE_STYLE, TEXT_STYLE, type Layout } from "./layout";

const path = (points: number[]) => {
  let d = "";
  for (let i = 0; i < points.length; i += 2) d += `${i === 0 ? "M" : "L"}${points[i].toFixed(2)} ${points[i + 1].toFixed(2)}`;
  return d;
};

export function LayoutSvg({ layout, className }: { layout: Layout; className?: string }) {
  return (
    <svg className={className} width={layout.width} height={layout.height} viewBox={`0 0 ${layout.width} ${layout.height}`}>
      {layout.lines.map((line, k) => {
        const style = LINE_STYLE[line.tone];
        return (
          <g key={`l${k}`} stroke={style.color} strokeWidth={style.width} data-tone={line.tone}>
            <line x1={line.x1} y1={line.y1} x2={line.x2} y2={line.y2} />
            {line.tone === "arrow" && arrowHead(line).map(([x1, y1, x2, y2], h) => <line key={h} x1={x1} y1={y1} x2={x2} y2={y2} />)}
          </g>
        );
      })}
      {layout.curves.map((curve, k) => (
        <path key={`c${k}`} className="math-curve" d={path(curve.points)} fill="none" stroke={curve.color} strokeWidth={CURVE_WIDTH} strokeLinejoin="round" />
      ))}
      {layout.dots.map((dot, k) => (
        <g key={`d${k}`} className="math-mark">
          <circle cx={dot.x} cy={dot.y} r={DOT_RADIUS} fill={dot.color} />
          <text x={dot.x + 6} y={dot.y - 6} style={{ font: TEXT_STYLE.tick.font }} fill={dot.color}>
            {dot.label}
          </text>
        </g>
      ))}
      {layout.texts.map((text, k) => (
        <text key={`t${k}`} x={text.x} y={text.y} textAnchor={text.anchor} style={{ font: TEXT_STYLE[text.tone].font }} fill={TEXT_STYLE[text.tone].color} data-tone={text.tone}>
          {text.text}
        </text>
      ))}
    </svg>
  );
}
