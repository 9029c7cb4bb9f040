// The one table of action keys behind the editor's controls. The ribbon, dock, command ring,
// lasso bar, outline, presentation bar and quick search show a control only while its key is
// registered, so a feature makes its controls appear by registering the key named here.

import type { ActionKey } from "./actions";

/** The board commands the dispatcher understands, each one name whichever control sends it. */
export const COMMAND_NAMES = [
  "color-black", "color-blue", "color-red", "color-yellow",
  "pen", "highlighter", "eraser", "lasso", "select",
  "undo", "beautify", "latex", "restore-ink", "ask-ai", "pin-ai", "summary-card", "delete-sel",
  "add-page", "next-page", "first-page",
  "open-3d", "draw-over-3d", "toggle-grid-3d", "reset-3d", "snap-3d",
  "ruler", "protractor", "random-name", "timer", "margin-note",
  "export-pdf", "export-study", "backup-pack",
] as const;

export type CommandName = (typeof COMMAND_NAMES)[number];

const TOOL_COMMANDS = new Set<CommandName>(["pen", "highlighter", "eraser", "lasso", "select"]);

/** The registry key a command runs: "tool:<name>" for the five tools, else "command:<name>". */
export function commandKey(command: CommandName): ActionKey {
  return TOOL_COMMANDS.has(command) ? `tool:${command}` : `command:${command}`;
}

/** The command a registry key runs, if it is one of the dispatcher's. */
export function commandOfKey(key: ActionKey): CommandName | null {
  return COMMAND_NAMES.find((command) => commandKey(command) === key) ?? null;
}

/**
 * Controls that are not dispatcher commands, by feature: what each feature registers for its
 * ribbon, dock and search entries to appear.
 */
export const SLOTS = {
  // Handwriting and formulas.
  formula: "insert:formula",
  // Import and export.
  importPdf: "insert:pdf",
  importPresentation: "insert:presentation",
  importImage: "insert:image",
  importVideo: "insert:video",
  importWeb: "insert:web",
  exportPng: "ui:export-png",
  nvidia3d: "insert:nvidia",
  model3d: "insert:model3d",
  // Graphs and calculator.
  graph: "insert:graph",
  calculator: "insert:calculator",
  // Dynamic geometry.
  geometry: "tool:geometry",
  // Assistant panel.
  assistant: "ui:assistant",
  // Backup, restore and erase.
  restoreBackup: "command:restore-backup",
  eraseData: "ui:erase-data",
  // Settings, updates and feedback; "ui:settings" takes the section to show ("ai"), or none.
  settings: "ui:settings",
  checkUpdate: "ui:check-update",
  feedback: "ui:feedback",
  // Asked after each successful PDF export: whether to ask the teacher for a rating now.
  ratingCheck: "ui:rating-check",
} as const satisfies Record<string, ActionKey>;
