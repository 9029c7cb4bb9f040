// Edits of recognised items, each one commit (one undo step).
import type { BoardSession } from "../board/session";
import { currentBoard, patchItem, removeItems, updateCurrentBoard } from "../doc/document";
import type { BeautifiedItem } from "./beautify";
import { restoreInk } from "./beautify";
import { textToTex } from "./tex";

export function patchRecognised(session: BoardSession, id: string, fields: Partial<BeautifiedItem>): void {
  session.engine.commit(patchItem(session.engine.doc, "beautifiedItems", id, fields));
}

export function removeRecognised(session: BoardSession, id: string): void {
  session.engine.commit(removeItems(session.engine.doc, "beautifiedItems", new Set([id])));
}

/** Removes the item and puts its original strokes back; false when it has none. */
export function restoreRecognised(session: BoardSession, id: string): boolean {
  const board = restoreInk(currentBoard(session.engine.doc), id);
  if (!board) return false;
  session.engine.commit(updateCurrentBoard(session.engine.doc, () => board));
  return true;
}

/** The fields of flipping an item between text and formula; TeX is filled from the text when empty. */
export function formulaToggle(item: BeautifiedItem): Partial<BeautifiedItem> {
  if (item.isFormula) return { isFormula: false };
  return { isFormula: true, latex: item.latex ? item.latex : textToTex(item.text) };
}

/** The fields of choosing a candidate reading. */
export function chooseCandidate(item: BeautifiedItem, candidate: string): Partial<BeautifiedItem> {
  return item.isFormula ? { text: candidate, latex: textToTex(candidate) } : { text: candidate };
}

/** The fields of an edited text: for formulas the TeX and the text together. */
export function editedFields(item: BeautifiedItem, value: string): Partial<BeautifiedItem> {
  return item.isFormula ? { latex: value, text: value } : { text: value };
}
