// Compiles an expression tree once into nested closures (no eval: the content-security policy
// forbids it), folding constant sub-trees, so that a graph can evaluate thousands of points a frame.
import { hasVariable, type FunctionName, type Node } from "./expression";

export type Fn = (x: number) => number;

export interface CompileOptions {
  /** Angles of sin, cos, tan, cot and results of asin, acos, atan in degrees. */
  degrees?: boolean;
}

const FACTORIALS: number[] = [1];
for (let n = 1; n <= 170; n++) FACTORIALS.push(FACTORIALS[n - 1] * n);

export function factorial(n: number): number {
  if (!Number.isInteger(n) || n < 0) return NaN;
  return n > 170 ? Infinity : FACTORIALS[n];
}

/** a^b, with real odd roots of negative numbers: (−8)^(1/3) = −2. */
export function power(a: number, b: number): number {
  if (a < 0 && !Number.isInteger(b)) {
    const root = 1 / b;
    const odd = Math.round(root);
    if (Math.abs(root - odd) <= 1e-9 && Math.abs(odd % 2) === 1) return -Math.pow(-a, b);
  }
  return Math.pow(a, b);
}

/** Rounds halves away from zero, as at school: round(−2.5) = −3. */
function roundHalfAway(v: number): number {
  return Math.sign(v) * Math.round(Math.abs(v));
}

// sin, cos, tan and cot of a whole multiple of 90°, by quarter turn: exact, and tan 90° undefined.
const QUARTER: Record<"sin" | "cos" | "tan" | "cot", number[]> = {
  sin: [0, 1, 0, -1],
  cos: [1, 0, -1, 0],
  tan: [0, NaN, 0, NaN],
  cot: [NaN, 0, NaN, 0],
};

function trigDegrees(name: "sin" | "cos" | "tan" | "cot", degrees: number): number {
  const turn = degrees % 360;
  if (turn % 90 === 0) return QUARTER[name][((turn / 90) % 4 + 4) % 4];
  const r = (turn * Math.PI) / 180;
  return name === "sin" ? Math.sin(r) : name === "cos" ? Math.cos(r) : name === "tan" ? Math.tan(r) : 1 / Math.tan(r);
}

const TO_DEGREES = 180 / Math.PI;

function unary(name: FunctionName, degrees: boolean): (v: number) => number {
  switch (name) {
    case "sin":
    case "cos":
    case "tan":
    case "cot":
      if (degrees) return (v) => trigDegrees(name, v);
      return name === "cot" ? (v) => 1 / Math.tan(v) : Math[name];
    case "asin":
    case "acos":
    case "atan":
      if (degrees) {
        const f = Math[name];
        return (v) => f(v) * TO_DEGREES;
      }
      return Math[name];
    case "ln":
      return Math.log;
    case "log":
      return Math.log10;
    case "round":
      return roundHalfAway;
    default:
      return Math[name];
  }
}

const logBase = (b: number, v: number) => Math.log(v) / Math.log(b);

const MAX_DEGREE = 64;

/**
 * The coefficients (index = power) of a polynomial as written: sums of constant multiples of
 * whole powers of x, products with a constant or a single term. Products of sums are not
 * expanded: (x − 1)^10 multiplied out would lose its values near 1 to cancellation.
 */
function polynomial(node: Node): number[] | null {
  if (!hasVariable(node)) {
    const value = compileVariable(node, false)(0);
    return Number.isFinite(value) ? [value] : null;
  }
  switch (node.kind) {
    case "x":
      return [0, 1];
    case "neg": {
      const p = polynomial(node.arg);
      return p && p.map((c) => -c);
    }
    case "bin": {
      if (node.op === "^") {
        const base = polynomial(node.left);
        const n = hasVariable(node.right) ? NaN : compileVariable(node.right, false)(0);
        if (!base || !Number.isInteger(n) || n < 0 || !isTerm(base) || (base.length - 1) * n > MAX_DEGREE) return null;
        const degree = base.length - 1;
        const out = new Array<number>(degree * n + 1).fill(0);
        out[degree * n] = base[degree] ** n;
        return out;
      }
      const l = polynomial(node.left);
      const r = polynomial(node.right);
      if (!l || !r) return null;
      if (node.op === "+" || node.op === "-") {
        const sign = node.op === "+" ? 1 : -1;
        return Array.from({ length: Math.max(l.length, r.length) }, (_, k) => (l[k] ?? 0) + sign * (r[k] ?? 0));
      }
      if (node.op === "/") return r.length === 1 && r[0] !== 0 ? l.map((c) => c / r[0]) : null;
      if (!isTerm(l) && !isTerm(r)) return null;
      if (l.length + r.length - 2 > MAX_DEGREE) return null;
      const out = new Array<number>(l.length + r.length - 1).fill(0);
      l.forEach((a, i) => r.forEach((b, j) => (out[i + j] += a * b)));
      return out;
    }
    default:
      return null;
  }
}

/** A single term c·x^k (or a constant): multiplying by it shifts coefficients, adding nothing. */
const isTerm = (p: number[]) => p.filter((c) => c !== 0).length <= 1;

function horner(a: Float64Array, x: number): number {
  let v = a[a.length - 1];
  for (let k = a.length - 2; k >= 0; k--) v = v * x + a[k];
  return v;
}

/** A written polynomial, or a quotient of two, as one function: no call per operation. */
function compilePolynomial(node: Node): Fn | null {
  if (node.kind === "bin" && node.op === "/") {
    const p = polynomial(node.left);
    const q = polynomial(node.right);
    if (p && q && q.length > 1) {
      const [a, b] = [Float64Array.from(p), Float64Array.from(q)];
      return (x) => horner(a, x) / horner(b, x);
    }
  }
  const p = polynomial(node);
  if (!p) return null;
  const a = Float64Array.from(p);
  return (x) => horner(a, x);
}

function compileNode(node: Node, degrees: boolean): Fn {
  if (node.kind === "x") return (x) => x;
  if (!hasVariable(node)) {
    const value = compileVariable(node, degrees)(0);
    return () => value;
  }
  return compilePolynomial(node) ?? compileVariable(node, degrees);
}

function compileVariable(node: Node, degrees: boolean): Fn {
  switch (node.kind) {
    case "num": {
      const v = node.value;
      return () => v;
    }
    case "x":
      return (x) => x;
    case "const": {
      const v = node.name === "pi" ? Math.PI : Math.E;
      return () => v;
    }
    case "neg": {
      const a = compileNode(node.arg, degrees);
      return (x) => -a(x);
    }
    case "fact": {
      const a = compileNode(node.arg, degrees);
      return (x) => factorial(a(x));
    }
    case "bin":
      return compileBinary(node.op, node.left, node.right, degrees);
    case "call": {
      const args = node.args.map((arg) => compileNode(arg, degrees));
      if (args.length === 2) {
        const [b, v] = args;
        return (x) => logBase(b(x), v(x));
      }
      const f = unary(node.name, degrees);
      const a = args[0];
      return (x) => f(a(x));
    }
  }
}

function compileBinary(op: string, leftNode: Node, rightNode: Node, degrees: boolean): Fn {
  const l = compileNode(leftNode, degrees);
  const r = compileNode(rightNode, degrees);
  const constRight = !hasVariable(rightNode);
  const c = constRight ? r(0) : 0;
  switch (op) {
    case "+":
      return constRight ? (x) => l(x) + c : (x) => l(x) + r(x);
    case "-":
      return constRight ? (x) => l(x) - c : (x) => l(x) - r(x);
    case "*":
      return constRight ? (x) => l(x) * c : (x) => l(x) * r(x);
    case "/":
      return constRight ? (x) => l(x) / c : (x) => l(x) / r(x);
    default:
      if (constRight && c === 2) {
        return (x) => {
          const v = l(x);
          return v * v;
        };
      }
      if (constRight && Number.isInteger(c)) return (x) => Math.pow(l(x), c);
      return (x) => power(l(x), r(x));
  }
}

/** The tree as one function of x. */
export function compile(node: Node, options: CompileOptions = {}): Fn {
  return compileNode(node, options.degrees === true);
}
