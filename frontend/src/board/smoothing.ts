// Smoothing of pen samples before a stroke is stored: drop samples closer than 1.5 units,
// then one pass of corner cutting on x, y and pressure.

const MIN_SPACING = 1.5;

export function smoothSamples(points: readonly number[]): number[] {
  const n = Math.floor(points.length / 3);
  if (n === 0) return [];
  const kept: number[] = [points[0], points[1], points[2]];
  for (let i = 1; i < n; i++) {
    const last = kept.length - 3;
    const far = Math.hypot(points[3 * i] - kept[last], points[3 * i + 1] - kept[last + 1]) >= MIN_SPACING;
    if (far || i === n - 1) kept.push(points[3 * i], points[3 * i + 1], points[3 * i + 2]);
  }
  const m = kept.length / 3;
  if (m <= 2) return kept;
  const out: number[] = [kept[0], kept[1], kept[2]];
  const mix = (a: number, b: number, wa: number) => {
    for (let k = 0; k < 3; k++) out.push(wa * kept[3 * a + k] + (1 - wa) * kept[3 * b + k]);
  };
  for (let i = 0; i + 1 < m; i++) {
    if (i > 0) mix(i, i + 1, 0.75);
    if (i + 1 < m - 1) mix(i, i + 1, 0.25);
  }
  out.push(kept[3 * (m - 1)], kept[3 * (m - 1) + 1], kept[3 * (m - 1) + 2]);
  return out;
}
