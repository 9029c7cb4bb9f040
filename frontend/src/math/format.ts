// Number display in Vietnamese notation: 10 significant digits, decimal comma, "−" sign.

const UNDEFINED = "Không xác định";

/** A value as the calculator, graph marks and tables show it. */
export function formatNumber(v: number): string {
  if (Number.isNaN(v)) return UNDEFINED;
  if (v === Infinity) return "+∞";
  if (v === -Infinity) return "−∞";
  const size = Math.abs(v);
  let text: string;
  if (size < 1e-12) {
    text = "0";
  } else if (size >= 1e12 || size < 1e-6) {
    const [mantissa, exponent] = v.toExponential(9).split("e");
    text = `${mantissa.replace(/\.?0+$/, "")}e${exponent.replace("+", "")}`;
  } else {
    text = String(Number(v.toPrecision(10)));
  }
  return text.replace(".", ",").replace("-", "−");
}

/** Axis ticks and table values: rounded to 3 decimals first. */
export function formatRounded(v: number): string {
  return formatNumber(Number.isFinite(v) ? Math.round(v * 1000) / 1000 : v);
}

/** A point as "(x; y)". */
export function formatPoint(x: number, y: number): string {
  return `(${formatNumber(x)}; ${formatNumber(y)})`;
}
