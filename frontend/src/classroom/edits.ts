// Document edits of the classroom tools, each one commit of the whole document.
import { INSTRUMENT_DEFAULTS } from "../doc/classroom";
import { appendItem } from "../doc/document";
import type { ClassroomPicker, ClassroomTimer, LessonDocument, ShapeItem, StemTools } from "../doc/types";

export type Instrument = keyof StemTools;

export const withTimer = (doc: LessonDocument, fields: Partial<ClassroomTimer>): LessonDocument => ({
  ...doc,
  classroomTimer: { ...doc.classroomTimer, ...fields },
});

export const withPicker = (doc: LessonDocument, fields: Partial<ClassroomPicker>): LessonDocument => ({
  ...doc,
  classroomPicker: { ...doc.classroomPicker, ...fields },
});

export function withInstrument<K extends Instrument>(doc: LessonDocument, key: K, record: StemTools[K]): LessonDocument {
  return { ...doc, stemTools: { ...doc.stemTools, [key]: record } };
}

/** Shows a hidden instrument with its default record, or hides a shown one. */
export function toggledInstrument(doc: LessonDocument, key: Instrument): LessonDocument {
  return withInstrument(doc, key, doc.stemTools[key] === null ? { ...INSTRUMENT_DEFAULTS[key] } : null);
}

/** A card's visibility flipped; a timer hidden this way stops where it is. */
export function toggledCard(doc: LessonDocument, card: "classroomPicker" | "classroomTimer"): LessonDocument {
  return { ...doc, [card]: { ...doc[card], visible: !doc[card].visible } };
}

export const stamped = (doc: LessonDocument, shape: ShapeItem): LessonDocument => appendItem(doc, "shapes", shape);
