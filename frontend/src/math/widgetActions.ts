// Document edits of the mathematics widgets, each one commit (one undo step).
import { appendItem, patchItem, removeItems } from "../doc/document";
import type { ItemListName, ItemOf } from "../doc/types";
import type { BoardSession } from "../board/session";

type MathList = "graphs" | "varTables" | "calculators";

export function patch<K extends MathList>(session: BoardSession, list: K, id: string, fields: Partial<ItemOf<K>>): void {
  session.engine.commit(patchItem(session.engine.doc, list, id, fields));
}

export function remove(session: BoardSession, list: MathList, id: string): void {
  session.engine.commit(removeItems(session.engine.doc, list, new Set([id])));
}

export function add<K extends ItemListName>(session: BoardSession, list: K, item: ItemOf<K>): void {
  session.engine.commit(appendItem(session.engine.doc, list, item));
}

