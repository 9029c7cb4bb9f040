// Where a function may break, read from its sub-expressions: the zeros of every divisor, of every
// ln or log argument, of the bases of fractional and negative powers, of sqrt and of asin/acos
// arguments ∓ 1, the poles of tan and cot, and the steps of floor, ceil and round.
// A grid scan alone misses a pole or hole that no grid point lands on.
import { compile, type Fn } from "./compile";
import { hasVariable, type Node } from "./expression";

/**
 * `zero`: the points where `g` vanishes; `undefinedThere` says f itself is undefined at them
 * (a zero divisor) rather than possibly ending its domain there (sqrt 0 = 0).
 * `step`: the points where the step function `g` (a floor, ceil or round) changes value.
 * `kink`: the zeros of `g`, where f may have a corner or cusp (abs, cbrt): extrema found there
 * by the derivative's sign land a little off the corner, and are moved onto it.
 */
export type Probe = { kind: "zero"; g: Fn; undefinedThere: boolean } | { kind: "step" | "kink"; g: Fn };

const isConstantInteger = (node: Node, min: number) => {
  if (hasVariable(node)) return false;
  const v = compile(node)(0);
  return Number.isInteger(v) && v >= min;
};

export function probesOf(tree: Node): Probe[] {
  const probes: Probe[] = [];
  const zero = (node: Node, undefinedThere: boolean) => {
    if (hasVariable(node)) probes.push({ kind: "zero", g: compile(node), undefinedThere });
  };
  const shifted = (node: Node, by: number): Node => ({ kind: "bin", op: "-", left: node, right: { kind: "num", value: by } });
  const visit = (node: Node): void => {
    switch (node.kind) {
      case "neg":
      case "fact":
        return visit(node.arg);
      case "bin":
        visit(node.left);
        visit(node.right);
        if (node.op === "/") zero(node.right, true);
        if (node.op === "^" && !isConstantInteger(node.right, 0)) zero(node.left, !isPositiveConstant(node.right));
        return;
      case "call": {
        node.args.forEach(visit);
        const [arg, second] = node.args;
        switch (node.name) {
          case "ln":
            return zero(arg, true);
          case "log":
            if (second) {
              zero(second, true);
              zero(arg, true);
              zero(shifted(arg, 1), true);
            } else zero(arg, true);
            return;
          case "sqrt":
            return zero(arg, false);
          case "abs":
          case "cbrt":
            if (hasVariable(arg)) probes.push({ kind: "kink", g: compile(arg) });
            return;
          case "asin":
          case "acos":
            zero(shifted(arg, 1), false);
            return zero(shifted(arg, -1), false);
          case "tan":
            return zero({ kind: "call", name: "cos", args: [arg] }, true);
          case "cot":
            return zero({ kind: "call", name: "sin", args: [arg] }, true);
          case "floor":
          case "ceil":
          case "round":
            if (hasVariable(arg)) probes.push({ kind: "step", g: compile(node) });
            return;
          default:
            return;
        }
      }
      default:
        return;
    }
  };
  visit(tree);
  return probes;
}

function isPositiveConstant(node: Node): boolean {
  return !hasVariable(node) && compile(node)(0) > 0;
}
