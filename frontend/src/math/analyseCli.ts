// The analysis for checks from outside the front end: a JSON array of requests in, a JSON array
// of answers out, computed by the same modules the widgets use.
import { analyse, type Break } from "./analysis";
import { finite } from "./numerics";
import { prepare } from "./prepared";

type JsonValue = number | "nan" | "+inf" | "-inf";

export interface LimitAnswer {
  x: number;
  side: "left" | "right";
  value: number | "+inf" | "-inf";
}

export interface AnalysisAnswer {
  roots: number[];
  poles: number[];
  holes: number[];
  edges: number[];
  maxima: { x: number; y: number }[];
  minima: { x: number; y: number }[];
  endValues: { xMin: number | null; xMax: number | null };
  limits: LimitAnswer[];
}

export type Answer =
  | AnalysisAnswer
  | { value: JsonValue }
  | { error: { message: string; position: number } };

function json(v: number): JsonValue {
  return Number.isNaN(v) ? "nan" : v === Infinity ? "+inf" : v === -Infinity ? "-inf" : v;
}

const isHole = (b: Break) => !b.defined && finite(b.left) && finite(b.right);

function limitsOf(breaks: Break[]): LimitAnswer[] {
  const out: LimitAnswer[] = [];
  for (const b of breaks) {
    if (b.kind === "jump" && !isHole(b)) continue;
    for (const side of ["left", "right"] as const) {
      const v = b[side];
      if (!Number.isNaN(v)) out.push({ x: b.x, side, value: json(v) as LimitAnswer["value"] });
    }
  }
  return out;
}

function answer(request: unknown): Answer {
  const r = (request ?? {}) as { expr?: unknown; xMin?: unknown; xMax?: unknown; x?: unknown };
  if (typeof r.expr !== "string") return { error: { message: "Thiếu biểu thức", position: 0 } };
  const prepared = prepare(r.expr);
  if (!prepared.ok) return { error: { message: prepared.error.message, position: prepared.error.position } };
  const { f } = prepared.value;
  if (typeof r.xMin !== "number" || typeof r.xMax !== "number") {
    return { value: json(f(typeof r.x === "number" ? r.x : NaN)) };
  }
  const { xMin, xMax } = r;
  const analysis = analyse(prepared.value, xMin, xMax);
  const at = (kind: (b: Break) => boolean) => analysis.breaks.filter(kind).map((b) => b.x);
  const end = (x: number) => {
    const v = f(x);
    return finite(v) ? v : null;
  };
  const pick = (kind: "max" | "min") => analysis.extrema.filter((e) => e.kind === kind).map(({ x, y }) => ({ x, y }));
  return {
    roots: analysis.roots,
    poles: at((b) => b.kind === "pole"),
    holes: at(isHole),
    edges: at((b) => b.kind === "edge"),
    maxima: pick("max"),
    minima: pick("min"),
    endValues: { xMin: end(xMin), xMax: end(xMax) },
    limits: limitsOf(analysis.breaks),
  };
}

/** Answers each request of the array in order. */
export function answerAll(requests: unknown): Answer[] {
  if (!Array.isArray(requests)) throw new Error("Đầu vào phải là một mảng JSON");
  return requests.map(answer);
}
