// Formulas as text: whether recognised text looks like a formula, the TeX form of typed or
// recognised text, and the plain-text form of TeX for outlines, exports and failed typesetting.

const FORMULA_SIGNS = /[=<>±×÷√∫∑∏αβγδεθλμπσωΔΩ≤≥≠→⇌]/u;
const SCRIPT = /[\p{L}\p{N}][\^_][\p{L}\p{N}({]/u;
const FUNCTION_CALL = /(?<![\p{L}\p{N}])(sqrt|sin|cos|tan|log|ln|lim|frac)\(/iu;
const FORMULA_WORDS = ["H2O", "H2SO4", "HCl", "NaOH", "NaCl", "CO2", "O2", "H2", "Fe2O3", "CaCO3", "NH3", "CH4", "HNO3"];
const CHEMICALS = [...FORMULA_WORDS, "N2", "Cl2", "CuSO4", "Na2SO4", "AgNO3", "BaSO4"];
const FRACTION = /^-?\d+\s*\/\s*-?\d+$/;

/** A word of `words` standing alone, optionally after a coefficient. */
function wordPattern(words: readonly string[]): RegExp {
  return new RegExp(`(?<![\\p{L}\\p{N}])\\d*(?:${words.join("|")})(?![\\p{L}\\p{N}])`, "u");
}
const FORMULA_WORD = wordPattern(FORMULA_WORDS);
const CHEMICAL_WORD = wordPattern(CHEMICALS);

export function looksLikeFormula(raw: string): boolean {
  const text = raw.trim();
  if (text === "" || [...text].length > 140) return false;
  return (
    FORMULA_SIGNS.test(text) ||
    SCRIPT.test(text) ||
    FUNCTION_CALL.test(text) ||
    FORMULA_WORD.test(text) ||
    FRACTION.test(text)
  );
}

const HAS_COMMAND = /\\[A-Za-z]+/;

/** Replacements by literal text, longest first where one is the start of another. */
const SIGNS: [string, string][] = [
  ["<->", "\\rightleftharpoons"],
  ["<=>", "\\rightleftharpoons"],
  ["⇌", "\\rightleftharpoons"],
  ["->", "\\rightarrow"],
  ["→", "\\rightarrow"],
  ["<=", "\\le"],
  ["≤", "\\le"],
  [">=", "\\ge"],
  ["≥", "\\ge"],
  ["!=", "\\ne"],
  ["≠", "\\ne"],
  ["±", "\\pm"],
  ["×", "\\times"],
  ["÷", "\\div"],
  ["*", "\\cdot"],
  ["∞", "\\infty"],
  ["Δ", "\\Delta"],
  ["π", "\\pi"],
];
const GREEK_WORDS: [RegExp, string][] = [
  [/(?<![\\\p{L}])delta(?!\p{L})/giu, "\\Delta"],
  ...["alpha", "beta", "gamma", "theta", "pi"].map(
    (word): [RegExp, string] => [new RegExp(`(?<![\\\\\\p{L}])${word}(?!\\p{L})`, "giu"), `\\${word}`],
  ),
];
const MISREADINGS: [string, string][] = [
  ["H20", "H2O"],
  ["C02", "CO2"],
  ["S04", "SO4"],
  ["N03", "NO3"],
  ["Na0H", "NaOH"],
  ["Ca(0H)2", "Ca(OH)2"],
];
// A run of two or more element symbols or bracketed groups, each with an optional count.
const CHEMICAL_RUN = /(?<![\\\p{L}\p{N}])(\d*)((?:(?:[A-Z][a-z]?|\([A-Za-z0-9]+\))\d*){2,})(?![\p{L}\p{N}])/gu;

function replaceAll(text: string, pairs: readonly [string, string][]): string {
  return pairs.reduce((out, [from, to]) => out.split(from).join(` ${to} `), text);
}

/** The TeX form of a recognised or typed formula; text already holding a TeX command is kept. */
export function textToTex(text: string): string {
  if (HAS_COMMAND.test(text)) return text;
  let out = replaceAll(text, SIGNS);
  for (const [word, command] of GREEK_WORDS) out = out.replace(word, ` ${command} `);
  out = out
    .replace(/√\(([^()]*)\)/gu, " \\sqrt{$1} ")
    .replace(/√([\p{L}\p{N}]+)/gu, " \\sqrt{$1} ")
    .replace(/(?<!\p{L})sqrt\(([^()]*)\)/giu, " \\sqrt{$1} ");
  for (const [from, to] of MISREADINGS) out = out.split(from).join(to);
  if (CHEMICAL_WORD.test(out) || /\\(rightarrow|rightleftharpoons)/.test(out)) {
    out = out.replace(CHEMICAL_RUN, (whole, coefficient: string, run: string) =>
      /\d/.test(run) ? `${coefficient}\\mathrm{${run.replace(/([A-Za-z)])(\d+)/g, "$1_{$2}")}}` : whole,
    );
  }
  out = out
    .replace(/\(([^()]+)\)\/\(([^()]+)\)/g, "\\frac{$1}{$2}")
    .replace(/([\p{L}\p{N}]+)\/([\p{L}\p{N}]+)/gu, "\\frac{$1}{$2}")
    .replace(/([\^_])\(([^()]*)\)/g, "$1{$2}")
    .replace(/([\^_])([\p{L}\p{N}]+)/gu, "$1{$2}");
  return out.replace(/\s+/g, " ").trim();
}

const SUPERSCRIPTS: Record<string, string> = {
  "0": "⁰", "1": "¹", "2": "²", "3": "³", "4": "⁴", "5": "⁵", "6": "⁶", "7": "⁷", "8": "⁸", "9": "⁹",
  "+": "⁺", "-": "⁻", "−": "⁻", n: "ⁿ",
};
const SUBSCRIPTS: Record<string, string> = {
  "0": "₀", "1": "₁", "2": "₂", "3": "₃", "4": "₄", "5": "₅", "6": "₆", "7": "₇", "8": "₈", "9": "₉",
  "+": "₊", "-": "₋", "−": "₋",
};

/** TeX commands and their symbols; the first command of a symbol is its TeX form. */
export const TEX_SYMBOLS: readonly [string, string][] = [
  ["alpha", "α"], ["beta", "β"], ["gamma", "γ"], ["delta", "δ"], ["epsilon", "ε"], ["theta", "θ"],
  ["lambda", "λ"], ["mu", "μ"], ["pi", "π"], ["rho", "ρ"], ["sigma", "σ"], ["tau", "τ"], ["phi", "φ"],
  ["omega", "ω"], ["Delta", "Δ"], ["Omega", "Ω"], ["Sigma", "Σ"], ["Pi", "Π"], ["infty", "∞"],
  ["cdot", "·"], ["times", "×"], ["div", "÷"], ["pm", "±"], ["le", "≤"], ["leq", "≤"], ["ge", "≥"],
  ["geq", "≥"], ["neq", "≠"], ["rightarrow", "→"], ["to", "→"], ["leftarrow", "←"],
  ["rightleftharpoons", "⇌"], ["approx", "≈"], ["degree", "°"], ["circ", "°"], ["int", "∫"],
  ["sum", "∑"], ["prod", "∏"], ["partial", "∂"],
];
const SYMBOL_OF = new Map(TEX_SYMBOLS);

function scripted(body: string, forms: Record<string, string>): string {
  const chars = [...body];
  return chars.length > 0 && chars.every((c) => c in forms) ? chars.map((c) => forms[c]).join("") : body;
}

/** The plain-text form of TeX. */
export function texToPlain(tex: string): string {
  let out = tex;
  // An argument: text with at most one level of braces inside, so that innermost commands go first
  // and scripts inside an argument stay with it.
  const arg = String.raw`\{((?:[^{}]|\{[^{}]*\})*)\}`;
  const frac = new RegExp(String.raw`\\frac${arg}${arg}`, "g");
  const sqrt = new RegExp(String.raw`\\sqrt${arg}`, "g");
  const arrow = new RegExp(String.raw`\\(?:vec|overrightarrow)${arg}`, "g");
  const upright = new RegExp(String.raw`\\(?:mathrm|text|mathbf)${arg}`, "g");
  for (let round = 0; round < 4; round++) {
    out = out.replace(frac, "($1)/($2)").replace(sqrt, "√($1)").replace(arrow, "$1\u20d7").replace(upright, "$1");
  }
  out = out
    .replace(/\^\{([^{}]*)\}|\^([^{\s\\])/g, (_, braced?: string, single?: string) => scripted(braced ?? single ?? "", SUPERSCRIPTS))
    .replace(/_\{([^{}]*)\}|_([^{\s\\])/g, (_, braced?: string, single?: string) => scripted(braced ?? single ?? "", SUBSCRIPTS))
    .replace(/\\(?:quad|qquad|[,;:! ])/g, " ")
    .replace(/\\([A-Za-z]+)/g, (_, name: string) => SYMBOL_OF.get(name) ?? name)
    .replace(/[{}]/g, "");
  return out.replace(/\s+/g, " ").trim();
}

/** Plain text with its symbols written as TeX commands (the first command of each symbol). */
export function plainToTex(text: string): string {
  const commandOf = new Map<string, string>();
  for (const [name, symbol] of TEX_SYMBOLS) if (!commandOf.has(symbol)) commandOf.set(symbol, name);
  const chars = [...text];
  return chars
    .map((c, i) => {
      const name = commandOf.get(c);
      if (!name) return c;
      return /\p{L}/u.test(chars[i + 1] ?? "") ? `\\${name} ` : `\\${name}`;
    })
    .join("");
}
