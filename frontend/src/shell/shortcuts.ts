// The global keyboard shortcuts: which key press means which action, under which condition.

import type { ActionKey } from "./actions";

/** The fields of a keyboard event the table reads. */
export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  isComposing?: boolean;
  target: EventTarget | null;
}

export interface ShortcutContext {
  dialogOpen: boolean;
  ringOpen: boolean;
}

/** What a key press resolves to: a registered action, the Escape chain, or ring navigation. */
export type ShortcutOutcome = { action: ActionKey } | { escape: true } | { ringKey: string };

const EDITABLE_TAGS = new Set(["INPUT", "TEXTAREA", "SELECT"]);

/** An input, text area, select or content-editable element. */
export function isEditableTarget(target: EventTarget | null): boolean {
  const element = target as { tagName?: string; isContentEditable?: boolean } | null;
  return !!element && (EDITABLE_TAGS.has(element.tagName ?? "") || element.isContentEditable === true);
}

/** The key press belongs to an input method that is still composing. */
export function isComposing(press: KeyPress): boolean {
  return press.isComposing === true || press.key === "Process";
}

/** No Ctrl, Cmd or Alt, not typed into an editable field, not the input-method "Process" key. */
export function isPlainKey(press: KeyPress): boolean {
  return !press.ctrlKey && !press.metaKey && !press.altKey && press.key !== "Process" && !isEditableTarget(press.target);
}

const mod = (p: KeyPress) => p.ctrlKey || p.metaKey;
const key = (p: KeyPress) => p.key.toLowerCase();

type Rule = [test: (p: KeyPress, c: ShortcutContext) => boolean, action: ActionKey];

const TOOL_KEYS: Record<string, ActionKey> = {
  p: "tool:pen",
  h: "tool:highlighter",
  e: "tool:eraser",
  l: "tool:lasso",
  v: "tool:select",
};

const RULES: Rule[] = [
  [(p) => mod(p) && !p.shiftKey && key(p) === "z" && !isEditableTarget(p.target), "command:undo"],
  [(p) => mod(p) && ((p.shiftKey && key(p) === "z") || key(p) === "y") && !isEditableTarget(p.target), "command:redo"],
  [(p) => mod(p) && !p.altKey && !p.shiftKey && key(p) === "j", "ui:assistant"],
  [(p) => (mod(p) && key(p) === "k") || (p.altKey && p.key === "/"), "ui:quick-search"],
  [(p, c) => !c.dialogOpen && isPlainKey(p) && (p.key === "Delete" || p.key === "Backspace"), "command:delete-sel"],
  [(p, c) => !c.dialogOpen && isPlainKey(p) && key(p) === "q", "ui:command-ring"],
  [(p, c) => !c.dialogOpen && isPlainKey(p) && key(p) in TOOL_KEYS, "tool:*"],
];

/** Resolves a key press; null when nothing is bound (and the browser default stays). */
export function resolveShortcut(press: KeyPress, context: ShortcutContext): ShortcutOutcome | null {
  if (isComposing(press)) return null;
  if (press.key === "Escape" && !context.dialogOpen && !mod(press) && !press.altKey) return { escape: true };
  // While the command ring is open, plain keys other than Q (which closes it) navigate the ring.
  if (context.ringOpen && isPlainKey(press) && key(press) !== "q") return { ringKey: press.key };
  for (const [test, action] of RULES) {
    if (!test(press, context)) continue;
    return { action: action === "tool:*" ? TOOL_KEYS[key(press)]! : action };
  }
  return null;
}
