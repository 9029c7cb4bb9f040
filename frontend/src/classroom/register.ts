// Wires the classroom tools in: their widgets over the board and the four commands that show or
// hide them, each one commit.
import { boardSession } from "../board/boardService";
import { registerWidgetKind } from "../board/widgets";
import type { LessonDocument } from "../doc/types";
import { commandKey } from "../shell/actionSlots";
import type { Services } from "../shell/services";
import { ClassroomWidgets } from "./ClassroomWidgets";
import { toggledCard, toggledInstrument } from "./edits";

export function registerClassroom(services: Services): void {
  registerWidgetKind(ClassroomWidgets);
  const engine = () => boardSession(services).engine;
  const edit = (change: (doc: LessonDocument) => LessonDocument) => () => engine().commit(change(engine().doc));
  services.actions.register(
    { key: commandKey("ruler"), perform: edit((doc) => toggledInstrument(doc, "ruler")) },
    { key: commandKey("protractor"), perform: edit((doc) => toggledInstrument(doc, "protractor")) },
    { key: commandKey("random-name"), perform: edit((doc) => toggledCard(doc, "classroomPicker")) },
    { key: commandKey("timer"), perform: edit((doc) => toggledCard(doc, "classroomTimer")) },
  );
}
