import { describe, expect, it } from "vitest";
import { resolveShortcut, type KeyPress, type ShortcutContext } from "./shortcuts";

const board = { tagName: "CANVAS" } as unknown as EventTarget;
const input = { tagName: "INPUT" } as unknown as EventTarget;
const editable = { tagName: "DIV", isContentEditable: true } as unknown as EventTarget;

function press(key: string, fields: Partial<KeyPress> = {}): KeyPress {
  return { key, ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, target: board, ...fields };
}

const idle: ShortcutContext = { dialogOpen: false, ringOpen: false };
const dialog: ShortcutContext = { dialogOpen: true, ringOpen: false };
const ring: ShortcutContext = { dialogOpen: false, ringOpen: true };

describe("resolveShortcut", () => {
  it.each([
    ["Ctrl+Z undoes", press("z", { ctrlKey: true }), idle, { action: "command:undo" }],
    ["Cmd+Z undoes", press("z", { metaKey: true }), idle, { action: "command:undo" }],
    ["Ctrl+Z in the title field is left to the field", press("z", { ctrlKey: true, target: input }), idle, null],
    ["Cmd+Shift+Z redoes", press("Z", { metaKey: true, shiftKey: true }), idle, { action: "command:redo" }],
    ["Ctrl+Y redoes", press("y", { ctrlKey: true }), idle, { action: "command:redo" }],
    ["Ctrl+J toggles the assistant", press("j", { ctrlKey: true }), idle, { action: "ui:assistant" }],
    ["Ctrl+Alt+J does not", press("j", { ctrlKey: true, altKey: true }), idle, null],
    ["Ctrl+K opens the search, even from a field", press("k", { ctrlKey: true, target: input }), idle, { action: "ui:quick-search" }],
    ["Alt+/ opens the search", press("/", { altKey: true }), idle, { action: "ui:quick-search" }],
    ["P picks the pen", press("p"), idle, { action: "tool:pen" }],
    ["upper-case V picks select", press("V", { shiftKey: true }), idle, { action: "tool:select" }],
    ["P typed into a field is text", press("p", { target: editable }), idle, null],
    ["Ctrl+P is not a tool key", press("p", { ctrlKey: true }), idle, null],
    ["P with a dialog open does nothing", press("p"), dialog, null],
    ["Delete removes the selection", press("Delete"), idle, { action: "command:delete-sel" }],
    ["Backspace in a field is left alone", press("Backspace", { target: input }), idle, null],
    ["Q toggles the ring", press("q"), idle, { action: "ui:command-ring" }],
    ["Escape runs the close chain", press("Escape"), idle, { escape: true }],
    ["Escape with a dialog open is the dialog's", press("Escape"), dialog, null],
    ["an input method composing blocks everything", press("z", { ctrlKey: true, isComposing: true }), idle, null],
    ["the Process key is never a shortcut", press("Process"), idle, null],
    ["keys navigate the open ring", press("3"), ring, { ringKey: "3" }],
    ["Backspace steps back in the open ring", press("Backspace"), ring, { ringKey: "Backspace" }],
    ["Q closes the open ring", press("q"), ring, { action: "ui:command-ring" }],
    ["an unbound key", press("x"), idle, null],
  ])("%s", (_name, keyPress, context, expected) => {
    expect(resolveShortcut(keyPress, context)).toEqual(expected);
  });
});
