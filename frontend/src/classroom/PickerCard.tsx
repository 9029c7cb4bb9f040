// The random-name card: the last name called, "Gọi tên", the form that adds a name and the list
// with each name's count. The names live in the core's roster, never in the lesson.
import { X } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import type { BoardSession } from "../board/session";
import type { ClassroomPicker } from "../doc/types";
import type { RosterEntry } from "../shell/commandTypes";
import { useServices } from "../shell/services";
import { withPicker } from "./edits";
import { fairPick } from "./pick";
import { addName, NAME_MAX_CHARS, readRoster } from "./roster";
import { classroomTexts as t } from "./texts";

export function PickerCard({ picker, session }: { picker: ClassroomPicker; session: BoardSession }) {
  const services = useServices();
  const [roster, setRoster] = useState<RosterEntry[]>([]);
  const [picked, setPicked] = useState<string | null>(null);
  // Off from a pick until the list is read again: a double press never calls one student twice.
  const [ready, setReady] = useState(false);
  // The same, at once: two presses handled before the button is redrawn still pick once.
  const waiting = useRef(true);
  const [field, setField] = useState("");

  /** Runs a roster change then reads the list again; a failure keeps the last list and is a toast. */
  const change = useCallback(
    (work: () => Promise<unknown>) =>
      services.background(async () => {
        try {
          await work();
          setRoster(await readRoster(services.client));
        } finally {
          waiting.current = false;
          setReady(true);
        }
      }),
    [services],
  );

  useEffect(() => {
    void change(async () => undefined);
  }, [change]);

  const pick = () => {
    const chosen = waiting.current ? null : fairPick(roster, Math.random());
    if (!chosen) return;
    waiting.current = true;
    setPicked(chosen.displayName);
    setReady(false);
    void change(() => services.client.call("roster_mark_picked", { id: chosen.id }));
  };

  const shown = roster.length === 0 ? t.emptyRoster : picked ?? t.beforeFirstPick;
  return (
    <section className="classroom-card picker-card" style={{ left: picker.x, top: picker.y }} aria-label={t.pickerTitle} onPointerDown={(e) => e.stopPropagation()}>
      <header className="classroom-card-head">
        <h2>{t.pickerTitle}</h2>
        <button type="button" aria-label={t.closePicker} title={t.closePicker} onClick={() => session.engine.commit(withPicker(session.engine.doc, { visible: false }))}>
          <X size={16} aria-hidden />
        </button>
      </header>
      <p className="picker-name" aria-live="polite">{shown}</p>
      <button type="button" className="picker-pick" disabled={roster.length === 0 || !ready} onClick={pick}>
        {t.pick}
      </button>
      <form
        className="picker-form"
        onSubmit={(e) => {
          e.preventDefault();
          const text = field;
          // The field is cleared only once the core took the name: a refused one stays to be fixed.
          void change(async () => {
            if (await addName(services.client, text)) setField((now) => (now === text ? "" : now));
          });
        }}
      >
        <input value={field} maxLength={NAME_MAX_CHARS} placeholder={t.addPlaceholder} aria-label={t.nameField} onChange={(e) => setField(e.target.value)} />
        <button type="submit">{t.add}</button>
      </form>
      <ul className="picker-list">
        {roster.map((entry) => (
          <li key={entry.id}>
            <span className="picker-list-name">{entry.displayName}</span>
            <span className="picker-count">{entry.pickCount + t.times}</span>
            <button type="button" aria-label={t.removeName + entry.displayName} title={t.removeName + entry.displayName} onClick={() => void change(() => services.client.call("roster_remove", { id: entry.id }))}>
              <X size={14} aria-hidden />
            </button>
          </li>
        ))}
      </ul>
      <p className="classroom-note">{t.localNote}</p>
    </section>
  );
}
