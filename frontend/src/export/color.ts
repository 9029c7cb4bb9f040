// CSS colours as the PDF writer needs them: red, green and blue from 0 to 1, and an opacity.

export interface Rgba {
  r: number;
  g: number;
  b: number;
  a: number;
}

const NAMED: Record<string, string> = {
  black: "#000000",
  white: "#ffffff",
  red: "#ff0000",
  green: "#008000",
  blue: "#0000ff",
  gray: "#808080",
  grey: "#808080",
  yellow: "#ffff00",
  orange: "#ffa500",
  transparent: "#00000000",
};

const BLACK: Rgba = { r: 0, g: 0, b: 0, a: 1 };

function fromHex(hex: string): Rgba | null {
  const digits = hex.length === 3 || hex.length === 4 ? [...hex].map((d) => d + d).join("") : hex;
  if (!/^[0-9a-f]{6}([0-9a-f]{2})?$/.test(digits)) return null;
  const byte = (i: number) => parseInt(digits.slice(2 * i, 2 * i + 2), 16) / 255;
  return { r: byte(0), g: byte(1), b: byte(2), a: digits.length === 8 ? byte(3) : 1 };
}

/** The colour of a CSS colour text ("#0f172a", "rgba(37, 99, 235, 0.06)", "white"); black when unreadable. */
export function parseColor(value: unknown): Rgba {
  if (typeof value !== "string") return BLACK;
  const text = value.trim().toLowerCase();
  const named = NAMED[text];
  if (named) return fromHex(named.slice(1))!;
  if (text.startsWith("#")) return fromHex(text.slice(1)) ?? BLACK;
  const m = /^rgba?\(\s*([\d.]+)[\s,]+([\d.]+)[\s,]+([\d.]+)(?:[\s,/]+([\d.]+)(%?))?\s*\)$/.exec(text);
  if (!m) return BLACK;
  const channel = (v: string) => Math.min(1, Math.max(0, Number(v) / 255));
  const alpha = m[4] === undefined ? 1 : Number(m[4]) / (m[5] ? 100 : 1);
  return { r: channel(m[1]), g: channel(m[2]), b: channel(m[3]), a: Math.min(1, Math.max(0, alpha)) };
}
