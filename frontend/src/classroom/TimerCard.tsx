// The countdown card: the time left (re-read every 250 ms while running), the presets and the
// start, pause and reset buttons.
import { X } from "lucide-react";
import { useEffect, useState } from "react";
import type { BoardSession } from "../board/session";
import type { ClassroomTimer } from "../doc/types";
import { withTimer } from "./edits";
import { classroomTexts as t } from "./texts";
import { canStart, clockText, closed, isRunning, paused, PRESETS_SEC, reset, started, TICK_MS, timeLeft, WARNING_SEC, withPreset } from "./timer";

export function TimerCard({ timer, session }: { timer: ClassroomTimer; session: BoardSession }) {
  const [now, setNow] = useState(Date.now);
  const running = isRunning(timer);
  useEffect(() => {
    setNow(Date.now());
    if (!running) return;
    const tick = setInterval(() => setNow(Date.now()), TICK_MS);
    return () => clearInterval(tick);
  }, [running, timer.endsAtMs]);

  const set = (next: (timer: ClassroomTimer, now: number) => ClassroomTimer) =>
    session.engine.commit(withTimer(session.engine.doc, next(session.engine.doc.classroomTimer, Date.now())));
  const left = timeLeft(timer, now);
  const over = running && left <= 0;
  const warning = running && left <= WARNING_SEC;
  return (
    <section className="classroom-card timer-card" style={{ left: timer.x, top: timer.y }} aria-label={t.timerTitle} onPointerDown={(e) => e.stopPropagation()}>
      <header className="classroom-card-head">
        <h2>{t.timerTitle}</h2>
        <button type="button" aria-label={t.closeTimer} title={t.closeTimer} onClick={() => set(closed)}>
          <X size={16} aria-hidden />
        </button>
      </header>
      <div className="timer-row">
        <p className="timer-clock" data-warning={warning || undefined} role="timer">
          {over ? t.timeUp : clockText(left)}
        </p>
        {running ? (
          <button type="button" onClick={() => set(paused)}>{t.pause}</button>
        ) : (
          <button type="button" disabled={!canStart(timer)} onClick={() => set(started)}>{t.start}</button>
        )}
        <button type="button" onClick={() => set(reset)}>{t.reset}</button>
      </div>
      <div className="timer-presets">
        {PRESETS_SEC.map((seconds) => (
          <button type="button" key={seconds} onClick={() => set((timer) => withPreset(timer, seconds))}>
            {seconds / 60 + t.minutes}
          </button>
        ))}
      </div>
    </section>
  );
}
