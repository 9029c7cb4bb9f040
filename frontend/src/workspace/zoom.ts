const PRESETS = [50, 75, 100, 125, 150, 200];

/** The zoom preset list: fixed steps plus the current zoom (rounded, 25–400 %), ascending. */
export function zoomPresets(zoom: number): number[] {
  const current = Math.min(400, Math.max(25, Math.round(zoom * 100)));
  return [...new Set([...PRESETS, current])].sort((a, b) => a - b);
}
