// The save-history popover: the current and previous revisions of the shown lesson, with restore.

import { Download, RotateCcw, Save, Upload, type LucideIcon } from "lucide-react";
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import type { LessonSaveHistory } from "../shell/commandTypes";
import { useApp } from "../shell/hooks";
import { useServices } from "../shell/services";
import type { ActionKey } from "../shell/actions";
import { useHasAction } from "../shell/useActions";
import { useLibrary } from "./wiring";
import { READING_TEXT, saveHistoryView, type RevisionCard } from "./saveHistory";

function Card({ heading, card }: { heading: string; card: RevisionCard | string | null }) {
  return (
    <div className="revision-card">
      <h4>
        {heading}
        {card !== null && typeof card !== "string" && <code className="checksum">{card.checksum}</code>}
      </h4>
      <p>{card === null ? READING_TEXT : typeof card === "string" ? card : card.line}</p>
    </div>
  );
}

/** The backup screens register these actions; until they do, the buttons stay hidden. */
function BackupButton({ action, label, icon: Icon }: { action: ActionKey; label: string; icon: LucideIcon }) {
  const services = useServices();
  const hasAction = useHasAction();
  if (!hasAction(action)) return null;
  return (
    <button type="button" className="with-icon" onClick={() => void services.background(() => services.actions.run(action))}>
      <Icon size={16} aria-hidden="true" />
      {label}
    </button>
  );
}

/** `lessonId` is the shown lesson; `saveStatus` changes trigger a new reading. */
export function SaveHistoryPopover({ lessonId }: { lessonId: string }) {
  const services = useServices();
  const library = useLibrary();
  const saveStatus = useApp((s) => s.saveStatus);
  const close = useApp((s) => s.setSaveHistoryOpen);
  const [history, setHistory] = useState<LessonSaveHistory | null>(null);
  const box = useRef<HTMLDivElement>(null);

  const read = useCallback(
    () =>
      services.background(async () => {
        const next = await services.client.call("lesson_save_history", { id: lessonId });
        setHistory(next);
      }),
    [services, lessonId],
  );

  useEffect(() => void read(), [read, saveStatus]);

  // The keyboard goes into the popover when it opens, and back to where it was when it closes from
  // inside (Escape, a button); closed by a press elsewhere, the focus stays where that press put it.
  useLayoutEffect(() => {
    const previous = document.activeElement as HTMLElement | null;
    box.current?.querySelector<HTMLElement>("button")?.focus();
    const popover = box.current;
    return () => {
      if (popover?.contains(document.activeElement)) previous?.focus();
    };
  }, []);

  useEffect(() => {
    const outside = (event: PointerEvent) => {
      // The save status button toggles the popover itself.
      const target = event.target as Element;
      if (box.current && !box.current.contains(target) && !target.closest?.(".save-status")) close(false);
    };
    document.addEventListener("pointerdown", outside, true);
    return () => document.removeEventListener("pointerdown", outside, true);
  }, [close]);

  const view = saveHistoryView(history);
  return (
    <div ref={box} className="save-history" role="dialog" aria-label="Lịch sử lưu & Khôi phục">
      <header>
        <h3>Lịch sử lưu & Khôi phục</h3>
        <button
          type="button"
          className="with-icon"
          onClick={() =>
            void services.background(async () => {
              await services.saves.flushOrThrow();
              await read();
            })
          }
        >
          <Save size={16} aria-hidden="true" />
          Lưu ngay
        </button>
      </header>
      <Card heading="Bản hiện tại (lesson.json)" card={view.current} />
      <Card heading="Bản lưu trước đó (lesson.prev.json)" card={view.previous} />
      {view.canRestore && (
        <button type="button" className="primary with-icon" onClick={() => void library.restorePrevious(lessonId)}>
          <RotateCcw size={16} aria-hidden="true" />
          Khôi phục bản lưu trước
        </button>
      )}
      {view.v1Backup && <p className="hint">{view.v1Backup}</p>}
      <section className="backup-section">
        <h4>Sao lưu toàn thư viện (.tavellabackup)</h4>
        <BackupButton action="command:backup-pack" label="Xuất gói sao lưu" icon={Download} />
        <BackupButton action="command:restore-backup" label="Khôi phục từ tệp…" icon={Upload} />
      </section>
    </div>
  );
}
