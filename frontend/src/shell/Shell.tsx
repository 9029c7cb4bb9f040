import { useEffect, useState } from "react";
import { useStore } from "zustand";
import { HomeSlot, LibraryDrawerSlot, LibraryOverlays } from "../library/LibraryScreens";
import { BoardWorkspace } from "../workspace/BoardWorkspace";
import { Header } from "./Header";
import { useApp } from "./hooks";
import { handleKeyDown } from "./keyboard";
import { QuestionDialog } from "./QuestionDialog";
import { useServices } from "./services";
import { settingsStore } from "./settings";
import { afterFirstRender } from "./startup";
import { FONT_SCALE_PERCENT } from "./texts";
import { Toasts } from "./Toasts";

function MaintenanceBanner() {
  const text = useApp((s) => s.updateInfo?.maintenanceBanner ?? "");
  const [dismissed, setDismissed] = useState<string | null>(null);
  if (text === "" || text === dismissed) return null;
  return (
    <div className="maintenance-banner" role="status">
      <span>{text}</span>
      <button type="button" aria-label="Đóng thông báo bảo trì" onClick={() => setDismissed(text)}>
        ×
      </button>
    </div>
  );
}

/** Locale, theme and font scale applied to the whole document. */
function useDocumentSettings() {
  const locale = useStore(settingsStore, (s) => s.locale);
  const theme = useStore(settingsStore, (s) => s.theme);
  const fontScale = useStore(settingsStore, (s) => s.fontScale);
  useEffect(() => {
    const root = document.documentElement;
    root.lang = locale;
    root.dataset.theme = theme;
    root.style.fontSize = `${FONT_SCALE_PERCENT[fontScale]}%`;
  }, [locale, theme, fontScale]);
}

export function Shell() {
  const services = useServices();
  const presenting = useApp((s) => s.presenting);
  useDocumentSettings();

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => handleKeyDown(services, event);
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [services]);

  useEffect(() => afterFirstRender(services, window), [services]);

  return (
    <div className={presenting ? "app presenting" : "app"}>
      {!presenting && <MaintenanceBanner />}
      {!presenting && <Header />}
      <main className="workspace">
        <LibraryDrawerSlot />
        <BoardWorkspace />
        <HomeSlot />
        <LibraryOverlays />
      </main>
      <QuestionDialog />
      <Toasts />
    </div>
  );
}
