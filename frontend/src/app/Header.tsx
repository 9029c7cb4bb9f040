import { Pin, Plus, Redo2, Undo2, X, type LucideIcon } from "lucide-react";
import { useStore } from "zustand";
import type { ActionKey } from "../shell/actions";
import { saveStatusText } from "../shell/appStore";
import { folderOptionLabel } from "../shell/folderOptions";
import { useApp, useLessonShown, useT } from "../shell/hooks";
import { useServices } from "../shell/services";
import type { TextKey } from "../shell/texts";
import { IconButton } from "../shell/IconButton";
import { useHasAction } from "../shell/useActions";
import { QuickSearch } from "../workspace/QuickSearch";
import { UpdateBell } from "../settings/UpdateBell";

/** Runs a registered action; shows its icon when it has one, its label in words otherwise. */
function ActionButton({ action, label, title, icon }: { action: ActionKey; label: TextKey; title?: TextKey; icon?: LucideIcon }) {
  const services = useServices();
  const hasAction = useHasAction();
  const t = useT();
  if (!hasAction(action)) return null;
  const run = () => void services.background(() => services.actions.run(action));
  if (icon) return <IconButton icon={icon} className="header-button" label={t(label)} title={t(title ?? label)} onClick={run} />;
  return (
    <button type="button" className="header-button" aria-label={t(label)} title={t(title ?? label)} onClick={run}>
      {t(label)}
    </button>
  );
}

function TabStrip() {
  const services = useServices();
  const t = useT();
  const tabs = useApp((s) => s.openTabs);
  const activeTabId = useApp((s) => s.activeTabId);
  const run = (key: ActionKey, arg?: string) => void services.background(() => services.actions.run(key, arg));
  return (
    <nav className="tab-strip" aria-label={t("nav.openTabsAria")}>
      <button type="button" className={activeTabId === null ? "tab active" : "tab"} aria-current={activeTabId === null ? "page" : undefined} onClick={() => run("ui:home")}>
        {t("nav.home")}
      </button>
      {tabs.map((tab) => (
        <span key={tab.id} className={tab.id === activeTabId ? "tab active" : "tab"}>
          <button type="button" className="tab-title" aria-current={tab.id === activeTabId ? "page" : undefined} onClick={() => run("ui:switch-tab", tab.id)}>
            {tab.title || t("nav.untitled")}
          </button>
          <IconButton icon={X} className="tab-close" label={t("nav.closeTab")} onClick={() => run("ui:close-tab", tab.id)} />
        </span>
      ))}
      <ActionButton action="ui:new-lesson" label="nav.newNotebookAria" title="nav.newNotebook" icon={Plus} />
    </nav>
  );
}

function SaveStatusView() {
  const services = useServices();
  const status = useApp((s) => s.saveStatus);
  const setSaveHistoryOpen = useApp((s) => s.setSaveHistoryOpen);
  const historyOpen = useApp((s) => s.saveHistoryOpen);
  return (
    <span className={`save-status save-${status.kind}`}>
      <button type="button" className="save-status-text" onClick={() => setSaveHistoryOpen(!historyOpen)}>
        {saveStatusText(status)}
      </button>
      {status.kind === "error" && (
        <button type="button" onClick={() => void services.background(() => services.saves.flushOrThrow())}>
          Thử lại
        </button>
      )}
    </span>
  );
}

function LessonTitleBar() {
  const services = useServices();
  const t = useT();
  const doc = useStore(services.board, (s) => s.doc);
  const folders = useApp((s) => s.folders);
  const meta = useApp((s) => s.lessons.find((m) => m.id === doc.id));
  const setApp = useApp((s) => s.set);
  const run = (key: ActionKey, arg?: string) => void services.background(() => services.actions.run(key, arg));
  const pinned = meta?.isPinned ?? false;

  return (
    <>
      <input
        className="title-field"
        aria-label={t("nav.untitled")}
        placeholder={t("nav.untitled")}
        maxLength={120}
        value={doc.title ?? ""}
        onChange={(event) => {
          const title = event.target.value;
          const { openTabs } = services.app.getState();
          setApp({ openTabs: openTabs.map((tab) => (tab.id === doc.id ? { ...tab, title } : tab)) });
          void services.background(() => services.actions.run("ui:rename-lesson", title));
        }}
      />
      <IconButton
        icon={Pin}
        filled={pinned}
        className={pinned ? "pin active" : "pin"}
        aria-pressed={pinned}
        label={t(pinned ? "nav.unpinNotebook" : "nav.pinNotebook")}
        onClick={() => run("ui:pin-lesson")}
      />
      <select
        aria-label={t("nav.moveToFolderAria")}
        value={meta?.folderId ?? ""}
        onChange={(event) => run("ui:move-lesson", event.target.value)}
      >
        <option value="">{t("nav.rootFolder")}</option>
        {folders.map((folder) => (
          <option key={folder.id} value={folder.id}>
            {folderOptionLabel(folder)}
          </option>
        ))}
      </select>
      <SaveStatusView />
    </>
  );
}

export function Header() {
  const services = useServices();
  const t = useT();
  const lessonShown = useLessonShown();
  return (
    <header className="app-header">
      <TabStrip />
      <div className="title-bar">
        <button
          type="button"
          className="logo"
          aria-label={t("nav.homeTitle")}
          title={t("nav.homeTitle")}
          onClick={() => void services.background(() => services.actions.run("ui:home"))}
        >
          T
        </button>
        {lessonShown ? (
          <LessonTitleBar />
        ) : (
          <div className="brand">
            <span className="brand-name">Tavella</span>
            <span className="brand-sub">{t("nav.homeBrandSub")}</span>
          </div>
        )}
        <QuickSearch />
        <div className="header-actions">
          <ActionButton action="command:undo" label="nav.undoAria" icon={Undo2} />
          <ActionButton action="command:redo" label="nav.redoAria" icon={Redo2} />
          <ActionButton action="ui:assistant" label="nav.assistant" title="nav.assistantTitle" />
          <ActionButton action="view:present" label="nav.present" title="nav.presentTitle" />
          <ActionButton action="command:export-pdf" label="nav.exportPdf" />
          <UpdateBell />
          <ActionButton action="ui:feedback" label="nav.feedbackAria" title="nav.feedbackTitle" />
          <ActionButton action="ui:settings" label="nav.settings" />
        </div>
      </div>
    </header>
  );
}
