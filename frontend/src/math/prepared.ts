// An expression parsed and compiled once, with the probes of its sub-expressions; kept in a small
// cache by text, since widgets ask for the same expressions on every frame.
import { compile, type Fn } from "./compile";
import { functionBody, parseExpression, ParseError, type Node } from "./expression";
import { probesOf, type Probe } from "./probes";

export interface Prepared {
  tree: Node;
  f: Fn;
  probes: Probe[];
}

export type PrepareResult = { ok: true; value: Prepared } | { ok: false; error: ParseError };

const CACHE_SIZE = 64;
const cache = new Map<string, PrepareResult>();

/** Parses and compiles a function of x (radians; a leading "y =" ignored). */
export function prepare(expr: string): PrepareResult {
  const hit = cache.get(expr);
  if (hit) return hit;
  let result: PrepareResult;
  try {
    const tree = parseExpression(functionBody(expr));
    result = { ok: true, value: { tree, f: compile(tree), probes: probesOf(tree) } };
  } catch (error) {
    if (!(error instanceof ParseError)) throw error;
    result = { ok: false, error };
  }
  if (cache.size >= CACHE_SIZE) cache.delete(cache.keys().next().value as string);
  cache.set(expr, result);
  return result;
}
