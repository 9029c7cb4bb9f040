// The keys that change pages while presenting: what classroom clickers send (PageDown, PageUp)
// and the arrows and space bar of a keyboard.

const FORWARD = new Set(["PageDown", "ArrowRight", "ArrowDown", " "]);
const BACK = new Set(["PageUp", "ArrowLeft", "ArrowUp"]);

/** The page step of a key press while presenting: +1, −1, or 0 for other keys. */
export function presentStep(press: { key: string; ctrlKey: boolean; metaKey: boolean; altKey: boolean; shiftKey: boolean }): -1 | 0 | 1 {
  if (press.ctrlKey || press.metaKey || press.altKey) return 0;
  if (press.key === " " && press.shiftKey) return -1;
  if (FORWARD.has(press.key)) return 1;
  if (BACK.has(press.key)) return -1;
  return 0;
}
