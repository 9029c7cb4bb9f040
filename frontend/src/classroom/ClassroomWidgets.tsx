// The classroom tools of the open lesson in the board's widget layer: the instruments, then the
// two cards over them.
import { useSyncExternalStore } from "react";
import type { WidgetLayerProps } from "../board/widgets";
import { Axes, Compass, Protractor, Ruler } from "./Instruments";
import { PickerCard } from "./PickerCard";
import { TimerCard } from "./TimerCard";
import "./classroom.css";

export function ClassroomWidgets({ session, zoom }: WidgetLayerProps) {
  const doc = useSyncExternalStore(session.subscribe, () => session.current.doc);
  const { stemTools: tools, classroomPicker: picker, classroomTimer: timer } = doc;
  return (
    <>
      {tools.axes2d && <Axes tool={tools.axes2d} session={session} zoom={zoom} />}
      {tools.compass && <Compass tool={tools.compass} session={session} zoom={zoom} />}
      {tools.protractor && <Protractor tool={tools.protractor} session={session} zoom={zoom} />}
      {tools.ruler && <Ruler tool={tools.ruler} session={session} zoom={zoom} />}
      {timer.visible && <TimerCard timer={timer} session={session} />}
      {/* Read again for each lesson: the list does not depend on it, but is not kept across. */}
      {picker.visible && <PickerCard key={doc.id} picker={picker} session={session} />}
    </>
  );
}
