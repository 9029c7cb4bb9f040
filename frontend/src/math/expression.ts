// The expression language of graphs, tables and the calculator: tokeniser and recursive-descent
// parser for real functions of x. Errors carry the position (0-based) in the text as typed.

export type FunctionName =
  | "sin" | "cos" | "tan" | "cot" | "asin" | "acos" | "atan" | "sinh" | "cosh" | "tanh"
  | "sqrt" | "cbrt" | "abs" | "ln" | "exp" | "floor" | "ceil" | "round" | "log";

/** Function name → the most arguments it takes. */
export const FUNCTIONS: Readonly<Record<FunctionName, number>> = {
  sin: 1, cos: 1, tan: 1, cot: 1, asin: 1, acos: 1, atan: 1, sinh: 1, cosh: 1, tanh: 1,
  sqrt: 1, cbrt: 1, abs: 1, ln: 1, exp: 1, floor: 1, ceil: 1, round: 1, log: 2,
};

export type BinaryOp = "+" | "-" | "*" | "/" | "^";

export type Node =
  | { kind: "num"; value: number }
  | { kind: "x" }
  | { kind: "const"; name: "pi" | "e" }
  | { kind: "neg"; arg: Node }
  | { kind: "fact"; arg: Node }
  | { kind: "bin"; op: BinaryOp; left: Node; right: Node }
  | { kind: "call"; name: FunctionName; args: Node[] };

export class ParseError extends Error {
  constructor(
    message: string,
    readonly position: number,
  ) {
    super(message);
  }
}

type Token =
  | { type: "num"; value: number; pos: number }
  | { type: "name"; name: string; pos: number }
  | { type: "op"; op: string; pos: number }
  | { type: "end"; pos: number };

const REPLACEMENTS: Record<string, string> = {
  "×": "*", "·": "*", "÷": "/", "−": "-", "²": "^2", "³": "^3", "π": "pi", "√": "sqrt",
};

// Longest first, so that "sinh" wins over "sin" and "exp" over "e".
const NAMES = [...Object.keys(FUNCTIONS), "pi", "x", "e"].sort((a, b) => b.length - a.length);
const OPERATORS = new Set(["+", "-", "*", "/", "^", "!", "(", ")", "|", ";"]);
const isDigit = (c: string | undefined) => c !== undefined && c >= "0" && c <= "9";
const isLetter = (c: string) => /\p{L}/u.test(c);

/** The text with the symbol replacements made, and where each of its characters came from. */
function replaceSymbols(input: string): { text: string; origin: number[] } {
  let text = "";
  const origin: number[] = [];
  for (let i = 0; i < input.length; i++) {
    const piece = REPLACEMENTS[input[i]] ?? input[i];
    text += piece;
    for (let k = 0; k < piece.length; k++) origin.push(i);
  }
  origin.push(input.length);
  return { text, origin };
}

function splitWord(word: string, pos: number, tokens: Token[]): void {
  let i = 0;
  while (i < word.length) {
    const name = NAMES.find((n) => word.startsWith(n, i));
    if (!name) throw new ParseError(`Không hiểu "${word}"`, pos);
    tokens.push({ type: "name", name, pos });
    i += name.length;
  }
}

function tokenise(input: string): Token[] {
  const { text, origin } = replaceSymbols(input);
  const tokens: Token[] = [];
  let i = 0;
  while (i < text.length) {
    const c = text[i];
    const pos = origin[i];
    if (c === " " || c === "\t") {
      i++;
    } else if (isDigit(c)) {
      const start = i;
      let separator = false;
      while (i < text.length) {
        if (isDigit(text[i])) i++;
        else if (!separator && (text[i] === "." || text[i] === ",") && isDigit(text[i + 1])) {
          separator = true;
          i++;
        } else break;
      }
      if (text[i] === "e" || text[i] === "E") {
        const sign = text[i + 1] === "+" || text[i + 1] === "-" ? 1 : 0;
        if (isDigit(text[i + 1 + sign])) {
          i += 1 + sign;
          while (isDigit(text[i])) i++;
        }
      }
      tokens.push({ type: "num", value: Number(text.slice(start, i).replace(",", ".")), pos });
    } else if (isLetter(c)) {
      const start = i;
      while (i < text.length && isLetter(text[i])) i++;
      splitWord(text.slice(start, i).toLowerCase(), pos, tokens);
    } else if (c === ",") {
      tokens.push({ type: "op", op: ";", pos });
      i++;
    } else if (OPERATORS.has(c)) {
      tokens.push({ type: "op", op: c, pos });
      i++;
    } else {
      throw new ParseError(`Ký tự không hợp lệ "${input[pos]}"`, pos);
    }
  }
  tokens.push({ type: "end", pos: input.length });
  return tokens;
}

const isFunctionName = (name: string): name is FunctionName => name in FUNCTIONS;

class Parser {
  private i = 0;
  /** How many absolute-value bars are open: inside them "|" closes instead of multiplying. */
  private bars = 0;

  constructor(private readonly tokens: Token[]) {}

  private get token(): Token {
    return this.tokens[this.i];
  }

  private isOp(op: string): boolean {
    const t = this.token;
    return t.type === "op" && t.op === op;
  }

  parse(): Node {
    if (this.token.type === "end") throw new ParseError("Biểu thức trống", 0);
    const tree = this.sum();
    const t: Token = this.tokens[this.i];
    if (t.type !== "end") {
      throw new ParseError(t.type === "op" && t.op === ")" ? `Thừa dấu ")"` : "Biểu thức chưa hợp lệ", t.pos);
    }
    return tree;
  }

  private sum(): Node {
    let left = this.product();
    while (this.isOp("+") || this.isOp("-")) {
      const op = (this.token as { op: BinaryOp }).op;
      this.i++;
      left = { kind: "bin", op, left, right: this.product() };
    }
    return left;
  }

  /** Whether the token starts a factor multiplied without a sign (2x, 3(x+1), x sin x, 2|x|). */
  private startsImplicit(): boolean {
    const t = this.token;
    return t.type === "num" || t.type === "name" || (t.type === "op" && (t.op === "(" || (t.op === "|" && this.bars === 0)));
  }

  private product(): Node {
    let left = this.unary();
    for (;;) {
      if (this.isOp("*") || this.isOp("/")) {
        const op = (this.token as { op: BinaryOp }).op;
        this.i++;
        left = { kind: "bin", op, left, right: this.unary() };
      } else if (this.startsImplicit()) {
        left = { kind: "bin", op: "*", left, right: this.power() };
      } else {
        return left;
      }
    }
  }

  private unary(): Node {
    if (this.isOp("-")) {
      this.i++;
      return { kind: "neg", arg: this.unary() };
    }
    if (this.isOp("+")) {
      this.i++;
      return this.unary();
    }
    return this.power();
  }

  private power(): Node {
    const base = this.postfix();
    if (!this.isOp("^")) return base;
    this.i++;
    return { kind: "bin", op: "^", left: base, right: this.unary() };
  }

  private postfix(): Node {
    let node = this.primary();
    while (this.isOp("!")) {
      this.i++;
      node = { kind: "fact", arg: node };
    }
    return node;
  }

  private expect(op: string): void {
    if (this.isOp(op)) {
      this.i++;
      return;
    }
    throw new ParseError(`Thiếu "${op}"`, this.token.pos);
  }

  private primary(): Node {
    const t = this.token;
    if (t.type === "end") throw new ParseError("Biểu thức bị cụt", t.pos);
    if (t.type === "num") {
      this.i++;
      return { kind: "num", value: t.value };
    }
    if (t.type === "op" && t.op === "(") {
      this.i++;
      const inner = this.sum();
      this.expect(")");
      return inner;
    }
    if (t.type === "op" && t.op === "|") {
      this.i++;
      this.bars++;
      const inner = this.sum();
      this.bars--;
      this.expect("|");
      return { kind: "call", name: "abs", args: [inner] };
    }
    if (t.type === "name") {
      this.i++;
      if (t.name === "x") return { kind: "x" };
      if (t.name === "pi" || t.name === "e") return { kind: "const", name: t.name };
      return this.call(t.name as FunctionName);
    }
    throw new ParseError(`Không mong đợi "${t.op}"`, t.pos);
  }

  private call(name: FunctionName): Node {
    if (!this.isOp("(")) return { kind: "call", name, args: [this.bareArgument()] };
    this.i++;
    const args = [this.sum()];
    while (this.isOp(";")) {
      if (args.length === FUNCTIONS[name]) {
        throw new ParseError(`Hàm ${name} nhận tối đa ${FUNCTIONS[name]} tham số`, this.token.pos);
      }
      this.i++;
      args.push(this.sum());
    }
    this.expect(")");
    return { kind: "call", name, args };
  }

  /**
   * The argument of a function written without parentheses: a power and the factors multiplied
   * onto it, up to the next operator or function name, so that sin 2x is sin(2x) as in textbooks
   * while sin x cos x stays sin(x)·cos(x) and sin x/2 stays sin(x)/2.
   */
  private bareArgument(): Node {
    let arg = this.power();
    while (this.startsImplicit() && !(this.token.type === "name" && isFunctionName(this.token.name))) {
      arg = { kind: "bin", op: "*", left: arg, right: this.power() };
    }
    return arg;
  }
}

/** Parses an expression; throws a `ParseError` with the message and position. */
export function parseExpression(text: string): Node {
  return new Parser(tokenise(text)).parse();
}

/** The expression of a graph function: a leading "y =" is ignored (blanked, so positions stay). */
export function functionBody(expr: string): string {
  return expr.replace(/^\s*y\s*=/i, (head) => " ".repeat(head.length));
}

export function hasVariable(node: Node): boolean {
  switch (node.kind) {
    case "x":
      return true;
    case "num":
    case "const":
      return false;
    case "neg":
    case "fact":
      return hasVariable(node.arg);
    case "bin":
      return hasVariable(node.left) || hasVariable(node.right);
    case "call":
      return node.args.some(hasVariable);
  }
}
