// The calculator's logic: keys, evaluation into the history, and when Ans and "Vẽ đồ thị" apply.
import type { CalculatorEntry, CalculatorItem } from "../doc/types";
import { compile } from "./compile";
import { hasVariable, parseExpression, ParseError } from "./expression";
import { formatNumber } from "./format";

export const HISTORY_LIMIT = 10;
export const VARIABLE_MESSAGE = "Biểu thức có biến x, hãy dùng Vẽ đồ thị";

export interface CalculatorKey {
  label: string;
  /** Text inserted at the end of the field. */
  insert: string;
}

const key = (label: string, insert = label): CalculatorKey => ({ label, insert });

/** The key pad, row by row. */
export const KEY_ROWS: readonly CalculatorKey[][] = [
  [key("7"), key("8"), key("9"), key("÷", "/"), key("sin", "sin(")],
  [key("4"), key("5"), key("6"), key("×", "*"), key("cos", "cos(")],
  [key("1"), key("2"), key("3"), key("−", "-"), key("tan", "tan(")],
  [key("0"), key(","), key("π", "pi"), key("+"), key("√", "sqrt(")],
  [key("("), key(")"), key("^"), key("x²", "^2"), key("ln", "ln(")],
];

export type Evaluation = { ok: true; entry: CalculatorEntry } | { ok: false; message: string };

/** Evaluates the field; null for a blank field, which does nothing. */
export function evaluateField(input: string, degrees: boolean): Evaluation | null {
  const expr = input.trim();
  if (expr === "") return null;
  try {
    const tree = parseExpression(expr);
    if (hasVariable(tree)) return { ok: false, message: VARIABLE_MESSAGE };
    return { ok: true, entry: { expr, result: formatNumber(compile(tree, { degrees })(0)) } };
  } catch (error) {
    if (error instanceof ParseError) return { ok: false, message: error.message };
    throw error;
  }
}

/** The history with an entry appended, keeping the last ten. */
export function withEntry(item: CalculatorItem, entry: CalculatorEntry): CalculatorEntry[] {
  return [...item.history, entry].slice(-HISTORY_LIMIT);
}

/** The last result, when "Ans" can put it back into the field (a number, not "+∞" or "Không xác định"). */
export function answer(item: CalculatorItem): string | null {
  const last = item.history[item.history.length - 1]?.result;
  return last !== undefined && /^[0-9−]/.test(last) ? last : null;
}

/** Whether "Vẽ đồ thị" applies: the field parses and holds x. */
export function canGraph(input: string): boolean {
  try {
    return hasVariable(parseExpression(input));
  } catch {
    return false;
  }
}
