import { useEffect, useState } from "react";
import { X } from "lucide-react";
import { useStore } from "zustand";
import { HomeSlot, LibraryDrawerSlot, LibraryOverlays } from "../library/LibraryScreens";
import { useApp, useLessonShown } from "../shell/hooks";
import { IconButton } from "../shell/IconButton";
import { useFocusRescue } from "../shell/focusRescue";
import { handleKeyDown } from "../shell/keyboard";
import { QuestionDialog } from "../shell/QuestionDialog";
import { useServices } from "../shell/services";
import { settingsStore } from "../shell/settings";
import { afterFirstRender } from "../shell/startup";
import { FONT_SCALE_PERCENT } from "../shell/texts";
import { Toasts } from "../shell/Toasts";
import { boardSession } from "../board/boardService";
import { CommandRing } from "../workspace/CommandRing";
import { AskDialog } from "../assistant/AskDialog";
import { AssistantPanel } from "../assistant/AssistantPanel";
import { EraseDialogSlot } from "../account/EraseDialog";
import { SettingsOverlays } from "../settings/SettingsScreens";
import { BoardWorkspace } from "./BoardWorkspace";
import { Header } from "./Header";
import "./app.css";

function MaintenanceBanner() {
  const text = useApp((s) => s.updateInfo?.maintenanceBanner ?? "");
  const [dismissed, setDismissed] = useState<string | null>(null);
  if (text === "" || text === dismissed) return null;
  return (
    <div className="maintenance-banner" role="status">
      <span>{text}</span>
      <IconButton icon={X} label="Đóng thông báo bảo trì" onClick={() => setDismissed(text)} />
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

/** The page: banner, header, the screen of the moment, and the shared dialog and toasts. */
export function Layout() {
  const services = useServices();
  const presenting = useApp((s) => s.presenting);
  const docId = useStore(services.board, (s) => s.doc.id);
  const modal = useApp((s) => s.modal);
  const question = useStore(services.dialogs.store, (s) => s.pending);
  useDocumentSettings();
  const shown = useLessonShown();
  useFocusRescue([shown, docId, modal, question]);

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
        {!presenting && <AssistantPanel />}
      </main>
      <CommandRing session={boardSession(services)} />
      <AskDialog />
      <SettingsOverlays />
      <EraseDialogSlot />
      <QuestionDialog />
      <Toasts />
    </div>
  );
}
