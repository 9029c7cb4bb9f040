// Where the floating bars go: the lasso bar above its selection, the dock inside the window.

/** The lasso bar's top-left corner: 52 pixels above the selection, never off the board's corner. */
export function lassoBarPosition(box: { left: number; top: number }): { x: number; y: number } {
  return { x: Math.max(8, box.left), y: Math.max(8, box.top - 52) };
}

/** A floating panel's position kept inside a window of `width` × `height` pixels. */
export function keepInside(
  pos: { x: number; y: number },
  size: { width: number; height: number },
  window: { width: number; height: number },
): { x: number; y: number } {
  const clamp = (v: number, max: number) => Math.max(0, Math.min(v, Math.max(0, max)));
  return { x: clamp(pos.x, window.width - size.width), y: clamp(pos.y, window.height - size.height) };
}
