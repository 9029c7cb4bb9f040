// Painters of the mathematics items in board units, for exported pages: page-surface calls only,
// so that PDFs get them as vector paths and text.
import type { PageSurface } from "../board/surface";
import type { CalculatorItem, GraphItem, VarTableItem } from "../doc/types";
import { graphLayout } from "./graphLayout";
import { arrowHead, CURVE_WIDTH, DOT_RADIUS, LINE_STYLE, TEXT_STYLE, type Layout } from "./layout";
import { mathTexts } from "./mathTexts";
import { varTableLayout } from "./tableLayout";

type Ctx = PageSurface;

const CALCULATOR_WIDTH = 260;
const CALCULATOR_ROWS = 6;
const ROW_GAP = 20;

/** Paints a layout at (x, y) on a white rectangle clipped to its size. */
export function paintLayout(g: Ctx, layout: Layout, x: number, y: number): void {
  g.save();
  g.translate(x, y);
  g.beginPath();
  g.rect(0, 0, layout.width, layout.height);
  g.fillStyle = "#ffffff";
  g.fill();
  g.clip();
  g.lineCap = "round";
  for (const line of layout.lines) {
    const style = LINE_STYLE[line.tone];
    g.strokeStyle = style.color;
    g.lineWidth = style.width;
    g.beginPath();
    g.moveTo(line.x1, line.y1);
    g.lineTo(line.x2, line.y2);
    if (line.tone === "arrow") {
      for (const [x1, y1, x2, y2] of arrowHead(line)) {
        g.moveTo(x1, y1);
        g.lineTo(x2, y2);
      }
    }
    g.stroke();
  }
  g.lineWidth = CURVE_WIDTH;
  g.lineJoin = "round";
  for (const curve of layout.curves) {
    g.strokeStyle = curve.color;
    g.beginPath();
    for (let i = 0; i < curve.points.length; i += 2) {
      if (i === 0) g.moveTo(curve.points[i], curve.points[i + 1]);
      else g.lineTo(curve.points[i], curve.points[i + 1]);
    }
    g.stroke();
  }
  for (const dot of layout.dots) {
    g.fillStyle = dot.color;
    g.beginPath();
    g.arc(dot.x, dot.y, DOT_RADIUS, 0, 2 * Math.PI);
    g.fill();
    g.font = TEXT_STYLE.tick.font;
    g.textAlign = "start";
    g.fillText(dot.label, dot.x + 6, dot.y - 6);
  }
  for (const text of layout.texts) {
    g.font = TEXT_STYLE[text.tone].font;
    g.fillStyle = TEXT_STYLE[text.tone].color;
    g.textAlign = text.anchor === "middle" ? "center" : text.anchor === "end" ? "right" : "left";
    g.fillText(text.text, text.x, text.y);
  }
  g.restore();
}

export function paintGraph(g: Ctx, item: GraphItem): void {
  paintLayout(g, graphLayout(item), item.x, item.y);
}

export function paintVarTable(g: Ctx, item: VarTableItem): void {
  paintLayout(g, varTableLayout(item.expr, item.xMin, item.xMax, item.width), item.x, item.y);
}

export function paintCalculator(g: Ctx, item: CalculatorItem): void {
  const entries = item.history.slice(-CALCULATOR_ROWS);
  const height = 36 + entries.length * ROW_GAP + 8;
  g.save();
  g.fillStyle = "#f8fafc";
  g.strokeStyle = "#94a3b8";
  g.lineWidth = 1;
  g.beginPath();
  g.rect(item.x, item.y, CALCULATOR_WIDTH, height);
  g.fill();
  g.stroke();
  g.fillStyle = "#0f172a";
  g.textAlign = "left";
  g.font = "bold 14px sans-serif";
  g.fillText(mathTexts.calculatorTitle, item.x + 10, item.y + 22);
  g.font = "13px sans-serif";
  entries.forEach((entry, k) => g.fillText(`${entry.expr} = ${entry.result}`, item.x + 10, item.y + 44 + k * ROW_GAP));
  g.restore();
}
