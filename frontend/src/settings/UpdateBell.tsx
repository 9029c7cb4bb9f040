// The update bell of the header and its popover: check, what is new, and the install or page.

import { Bell } from "lucide-react";
import { useEffect, useLayoutEffect, useRef } from "react";
import { useApp } from "../shell/hooks";
import { useServices } from "../shell/services";
import "./settings.css";
import {
  checkForUpdate,
  currentVersion,
  installUpdate,
  latestLine,
  newVersionLabel,
  notesOf,
  openReleasePage,
  sizeText,
  UPDATE,
} from "./updates";

export function UpdateBell() {
  const info = useApp((s) => s.updateInfo);
  const open = useApp((s) => s.updatePopoverOpen);
  const setOpen = useApp((s) => s.setUpdatePopoverOpen);
  const label = info?.hasUpdate ? newVersionLabel(info.latestVersion) : UPDATE.popover;
  return (
    <span className="update-bell">
      <button type="button" className="header-button with-icon" aria-label={label} title={label} aria-expanded={open} onClick={() => setOpen(!open)}>
        <Bell size={18} aria-hidden="true" />
        {info?.hasUpdate && (
          <>
            <span>{label}</span>
            <span className="update-dot" aria-hidden="true" />
          </>
        )}
      </button>
      {open && <UpdatePopover />}
    </span>
  );
}

function UpdatePopover() {
  const services = useServices();
  const info = useApp((s) => s.updateInfo);
  const checking = useApp((s) => s.updateChecking);
  const installing = useApp((s) => s.updateInstalling);
  const setOpen = useApp((s) => s.setUpdatePopoverOpen);
  const box = useRef<HTMLDivElement>(null);

  useLayoutEffect(() => box.current?.querySelector<HTMLElement>("button")?.focus(), []);
  useEffect(() => {
    const outside = (event: PointerEvent) => {
      const target = event.target as Element;
      if (box.current && !box.current.contains(target) && !target.closest?.(".update-bell")) setOpen(false);
    };
    document.addEventListener("pointerdown", outside, true);
    return () => document.removeEventListener("pointerdown", outside, true);
  }, [setOpen]);

  const run = (work: () => Promise<unknown>) => void services.background(work);
  const install = () =>
    run(async () => {
      await installUpdate(services);
      setOpen(false);
    });
  const version = info?.hasUpdate ? info.latestVersion : currentVersion(info);

  return (
    <div
      ref={box}
      className="update-popover"
      role="dialog"
      aria-label={UPDATE.popover}
      onKeyDown={(event) => {
        if (event.key !== "Escape") return;
        event.stopPropagation();
        setOpen(false);
      }}
    >
      <h3>{UPDATE.popover}</h3>
      <button type="button" disabled={checking || installing} onClick={() => run(() => checkForUpdate(services))}>
        {checking ? UPDATE.checking : UPDATE.check}
      </button>
      {info?.hasUpdate ? (
        <div className="update-card">
          <p>
            <span className="pill">Tavella v{info.latestVersion}</span> {info.publishedAt ?? ""} {sizeText(info.sizeBytes)}
          </p>
          {info.title && <p>{info.title}</p>}
          <p className="hint">{info.installKind === "auto" ? UPDATE.verifiedAuto : UPDATE.verifiedPage}</p>
          {installing ? (
            <p role="status">{UPDATE.installing}</p>
          ) : info.installKind === "auto" ? (
            <button type="button" className="primary" disabled={checking} onClick={install}>
              Tải và cài đặt v{info.latestVersion}
            </button>
          ) : (
            <button type="button" className="primary" onClick={() => run(() => openReleasePage(services, info))}>
              {info.installKind === "store" ? UPDATE.store : UPDATE.page}
            </button>
          )}
        </div>
      ) : (
        <div className="update-card">
          <p>Tavella v{currentVersion(info)}</p>
          <p className="hint">{latestLine(info)}</p>
        </div>
      )}
      <h4>Có gì mới trong v{version}</h4>
      <ul className="settings-list">
        {notesOf(info).map((note) => (
          <li key={note}>{note}</li>
        ))}
      </ul>
    </div>
  );
}
