// The assistant's answer read as a plan: a reply and the board actions it proposes, each checked
// against the fixed tool list before anything is laid out. Nothing from the model is trusted: any
// field may be missing, of another type or out of range.
import type { GraphView } from "../doc/types";
import { functionBody, hasVariable, parseExpression } from "../math/expression";

export const MAX_ACTIONS = 12;
export const MAX_REPLY = 8000;
export const SOLID_PRESETS = ["pyramid", "prism", "cube", "oxyz"] as const;
export type SolidPreset = (typeof SOLID_PRESETS)[number];

export interface GeometryPlan {
  points: { label: string; x: number; y: number }[];
  midpoints: { label: string; a: string; b: string }[];
  segments: [string, string][];
  polygons: string[][];
  circles: { center: string; through: string }[];
}

export type PlanAction =
  | { tool: "add_page"; name?: string }
  | { tool: "add_graph"; functions: string[]; view?: GraphView }
  | { tool: "add_function"; expr: string }
  | { tool: "add_var_table"; expr: string; xMin: number; xMax: number }
  | { tool: "add_solid"; preset: SolidPreset; title?: string }
  | ({ tool: "add_geometry" } & GeometryPlan)
  | { tool: "add_text"; text: string }
  | { tool: "add_calculator" };

export interface Rejection {
  tool: string;
  reason: string;
}

export interface Plan {
  reply: string;
  actions: PlanAction[];
  rejected: Rejection[];
}

type Fields = Record<string, unknown>;
const isRecord = (v: unknown): v is Fields => typeof v === "object" && v !== null && !Array.isArray(v);
const chars = (s: string) => Array.from(s).length;

/** A failed check: its message is the reason shown to the teacher. */
class Invalid extends Error {}
function invalid(reason = "Lệnh không hợp lệ"): never {
  throw new Invalid(reason);
}

const LIMIT = 1e6;
const GEOMETRY_RANGE = 50;
const LABEL = /^[A-Z][0-9'′]{0,2}$/;

function text(v: unknown, max: number, optional = false): string | undefined {
  if (v === undefined && optional) return undefined;
  if (typeof v !== "string") return invalid();
  const s = v.trim();
  if (s === "" || chars(s) > max) return invalid();
  return s;
}

function number(v: unknown): number {
  return typeof v === "number" && Number.isFinite(v) ? v : invalid();
}

function list(v: unknown, min: number, max: number, reason?: string): unknown[] {
  if (v === undefined && min === 0) return [];
  if (!Array.isArray(v) || v.length < min || v.length > max) return invalid(reason);
  return v;
}

/** An expression in x the graphs can read; a leading "y =" is allowed. */
export function checkExpression(v: unknown): string {
  if (typeof v !== "string" || v.trim() === "" || chars(v.trim()) > 200) return invalid("Biểu thức trống hoặc quá dài");
  const expr = v.trim();
  let tree;
  try {
    tree = parseExpression(functionBody(expr));
  } catch {
    return invalid(`Không đọc được biểu thức "${expr}"`);
  }
  if (!hasVariable(tree)) invalid(`Biểu thức "${expr}" không chứa x`);
  return expr;
}

function view(v: unknown): GraphView | undefined {
  if (v === undefined) return undefined;
  if (!isRecord(v)) return invalid();
  const [xMin, xMax, yMin, yMax] = [v.xMin, v.xMax, v.yMin, v.yMax].map(number);
  if (!(xMin < xMax && yMin < yMax)) invalid("Miền xem phải có min < max");
  if ([xMin, xMax, yMin, yMax].some((n) => Math.abs(n) > LIMIT)) invalid("Miền xem quá lớn");
  return { xMin, xMax, yMin, yMax };
}

function geometry(p: Fields): GeometryPlan {
  const declared = new Set<string>();
  const declare = (v: unknown) => {
    const label = typeof v === "string" ? v.trim() : "";
    if (!LABEL.test(label)) invalid(`Nhãn "${label}" không hợp lệ`);
    if (declared.has(label)) invalid(`Nhãn ${label} bị trùng`);
    declared.add(label);
    return label;
  };
  const ref = (v: unknown) => {
    const label = typeof v === "string" ? v.trim() : "";
    return declared.has(label) ? label : invalid(`Nhãn "${label}" chưa được khai báo`);
  };
  const points = list(p.points, 1, 26).map((pt) => {
    if (!isRecord(pt)) return invalid();
    const label = declare(pt.label);
    const [x, y] = [number(pt.x), number(pt.y)];
    if (Math.abs(x) > GEOMETRY_RANGE || Math.abs(y) > GEOMETRY_RANGE) invalid(`Toạ độ điểm ${label} phải trong khoảng ±50`);
    return { label, x, y };
  });
  const midpoints = list(p.midpoints, 0, 26).map((m) => {
    if (!isRecord(m)) return invalid();
    const [a, b] = [ref(m.a), ref(m.b)];
    return { a, b, label: declare(m.label) };
  });
  const pair = (s: unknown): [string, string] => {
    if (Array.isArray(s) && s.length === 2) return [ref(s[0]), ref(s[1])];
    if (isRecord(s)) return [ref(s.a), ref(s.b)];
    return invalid();
  };
  const segments = list(p.segments, 0, 60).map(pair);
  const polygons = list(p.polygons, 0, 10).map((poly) => list(poly, 3, 26).map(ref));
  const circles = list(p.circles, 0, 10).map((c) => (isRecord(c) ? { center: ref(c.center), through: ref(c.through) } : invalid()));
  return { points, midpoints, segments, polygons, circles };
}

/** Checks one proposed action; throws `Invalid` with the reason. */
function validate(tool: string, p: Fields): PlanAction {
  switch (tool) {
    case "add_page":
      return { tool, name: text(p.name, 60, true) };
    case "add_graph": {
      const functions = list(p.functions, 0, 6, "Tối đa 6 hàm số mỗi khung đồ thị").map(checkExpression);
      const v = view(p.view);
      if (functions.length === 0) invalid("Cần ít nhất 1 hàm số");
      return v ? { tool, functions, view: v } : { tool, functions };
    }
    case "add_function":
      return { tool, expr: checkExpression(p.expr) };
    case "add_var_table": {
      const expr = checkExpression(p.expr);
      const [xMin, xMax] = [p.xMin, p.xMax].map((v) => (typeof v === "number" && Number.isFinite(v) ? v : NaN));
      if (!(xMin < xMax) || Math.abs(xMin) > LIMIT || Math.abs(xMax) > LIMIT) invalid("Cần xMin < xMax trong khoảng ±1e6");
      return { tool, expr, xMin, xMax };
    }
    case "add_solid": {
      const preset = typeof p.preset === "string" ? p.preset.trim() : "";
      if (!(SOLID_PRESETS as readonly string[]).includes(preset)) invalid(`"preset" phải là pyramid, prism, cube hoặc oxyz`);
      const title = text(p.title, 80, true);
      return title === undefined ? { tool, preset: preset as SolidPreset } : { tool, preset: preset as SolidPreset, title };
    }
    case "add_geometry":
      return { tool, ...geometry(p) };
    case "add_text":
      return { tool, text: text(p.text, 2000)! };
    case "add_calculator":
      return { tool };
    default:
      return invalid(`Công cụ "${tool}" không có trong danh sách`);
  }
}

/** The JSON object in an answer: the first fenced block's content (else the whole text), from its first "{" to its last "}". */
function objectIn(answer: string): Fields | null {
  const fenced = /```(?:json)?[^\n`]*\n?([\s\S]*?)```/i.exec(answer);
  const body = fenced ? fenced[1] : answer;
  const start = body.indexOf("{");
  const end = body.lastIndexOf("}");
  if (start < 0 || end < start) return null;
  try {
    const value: unknown = JSON.parse(body.slice(start, end + 1));
    return isRecord(value) ? value : null;
  } catch {
    return null;
  }
}

/** Reads the model's answer; an answer that holds no JSON object is a plain reply. */
export function parsePlan(answer: string): Plan {
  const object = objectIn(answer);
  // An object that holds neither a reply nor actions is not a plan (a lone action, say): the
  // teacher sees the answer as it came rather than an empty reply.
  if (!object || (typeof object.reply !== "string" && !Array.isArray(object.actions)))
    return { reply: answer.trim(), actions: [], rejected: [] };
  const reply = typeof object.reply === "string" ? Array.from(object.reply.trim()).slice(0, MAX_REPLY).join("") : "";
  const proposed = Array.isArray(object.actions) ? object.actions : [];
  const actions: PlanAction[] = [];
  const rejected: Rejection[] = [];
  for (const entry of proposed.slice(0, MAX_ACTIONS)) {
    const raw = isRecord(entry) && typeof entry.tool === "string" ? entry.tool.trim() : "";
    const tool = raw === "" ? "?" : Array.from(raw).slice(0, 40).join("");
    try {
      if (!isRecord(entry) || raw === "") invalid();
      actions.push(validate(raw, isRecord(entry.args) ? entry.args : entry));
    } catch (e) {
      rejected.push({ tool, reason: e instanceof Invalid ? e.message : "Lệnh không hợp lệ" });
    }
  }
  if (proposed.length > MAX_ACTIONS)
    rejected.push({ tool: "…", reason: `Bỏ ${proposed.length - MAX_ACTIONS} lệnh vượt trần ${MAX_ACTIONS} lệnh mỗi lượt` });
  return { reply, actions, rejected };
}
