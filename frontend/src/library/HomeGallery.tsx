// The home gallery, shown instead of the board when no lesson is shown.

import { FileText, FolderPlus, Plus, Upload } from "lucide-react";
import { Activity, useId, useState, type ReactNode } from "react";
import { useStore } from "zustand";
import type { Folder, LessonMeta } from "../shell/commandTypes";
import { SLOTS } from "../shell/actionSlots";
import { useApp, useT } from "../shell/hooks";
import { useServices } from "../shell/services";
import { useHasAction } from "../shell/useActions";
import { settingsStore } from "../shell/settings";
import type { TextKey } from "../shell/texts";
import { PaperMiniature } from "../paper/Miniature";
import { categoryKey, displayDescription, PAPER_PRESETS } from "../paper/presets";
import { useLibrary } from "./wiring";
import { canAddSubfolder, indentedName } from "./folders";
import { LessonControls } from "./LessonControls";
import { PinMark } from "./PinMark";
import { lessonLine, lessonsIn } from "./listing";
import { SAMPLE_LESSONS } from "./samples";
import { TrashList } from "./TrashList";
import { homeResultLine } from "./search";
import { usePaged } from "./usePaged";
import { useLessonSearch } from "./useSearch";

/**
 * A paper card: named by the words it shows (the paper's name and category), described by the
 * paper's description, which is also its tooltip.
 */
function TemplateCard({ className, description, onClick, children }: { className: string; description: string; onClick(): void; children: ReactNode }) {
  const id = useId();
  return (
    <button type="button" className={className} title={description} aria-describedby={id} onClick={onClick}>
      {children}
      {/* Hidden, so that it is not part of the name; read as the description all the same. */}
      <span id={id} hidden>
        {description}
      </span>
    </button>
  );
}

/** Restores a backup package; shown once the backup screens register the action. */
function RestoreBackupButton() {
  const t = useT();
  const services = useServices();
  const hasAction = useHasAction();
  if (!hasAction(SLOTS.restoreBackup)) return null;
  return (
    <button type="button" className="with-icon" onClick={() => void services.background(() => services.actions.run(SLOTS.restoreBackup))}>
      <Upload size={16} aria-hidden="true" />
      {t("home.restoreBackup")}
    </button>
  );
}

function StartBand() {
  const t = useT();
  const locale = useStore(settingsStore, (s) => s.locale);
  const library = useLibrary();
  const openModal = useApp((s) => s.openModal);
  const [blank, ...others] = PAPER_PRESETS;
  return (
    <section className="home-start" aria-label={t("home.startNew")}>
      <div className="home-start-head">
        <h2>{t("home.startNew")}</h2>
        <button type="button" className="primary" onClick={() => openModal("new-lesson")}>
          {t("home.customizeCoverPaper")}
        </button>
        <RestoreBackupButton />
      </div>
      <div className="template-strip">
        <TemplateCard className="template-card blank" description={displayDescription(blank, locale)} onClick={() => void library.quickCreate(blank.id)}>
          <span className="blank-page" aria-hidden="true">
            <Plus size={28} />
          </span>
          <strong>{t("home.blankNotebook")}</strong>
          <span>{t("home.blankSub")}</span>
        </TemplateCard>
        {others.map((paper) => (
          <TemplateCard key={paper.id} className="template-card" description={displayDescription(paper, locale)} onClick={() => void library.quickCreate(paper.id)}>
            <PaperMiniature paperId={paper.id} locale={locale} categoryLabel={t(categoryKey(paper.category) as TextKey)} />
          </TemplateCard>
        ))}
      </div>
      <div className="sample-strip" role="group" aria-label={t("home.demoAria")}>
        <span className="sample-label">{t("home.demoLabel")}</span>
        {SAMPLE_LESSONS.map((sample) => (
          <button key={sample.id} type="button" className="chip sample-chip" onClick={() => void library.openSample(sample.id)}>
            {sample.title}
          </button>
        ))}
      </div>
    </section>
  );
}

function FolderChips({ onChoose, showingTrash, onTrash }: { onChoose(): void; showingTrash: boolean; onTrash(): void }) {
  const t = useT();
  const library = useLibrary();
  const lessons = useApp((s) => s.lessons);
  const folders = useApp((s) => s.folders);
  const trash = useApp((s) => s.trash);
  // Until the first refresh is in, the first lessons may show but nothing is counted yet.
  const loaded = useApp((s) => s.libraryLoaded);
  const count = (n: number) => (loaded ? ` (${n})` : "");
  const currentFolder = useApp((s) => s.currentFolder);
  const set = useApp((s) => s.set);
  const chosen = folders.find((f) => f.id === currentFolder) ?? null;
  const choose = (id: string | null) => {
    set({ currentFolder: id });
    onChoose();
  };
  const chip = (active: boolean) => (active ? "chip active" : "chip");
  return (
    <div className="folder-chips" role="toolbar">
      <button type="button" className={chip(!showingTrash && currentFolder === null)} onClick={() => choose(null)}>
        {t("home.allNotebooks")}
        {count(lessons.length)}
      </button>
      {folders.map((folder) => (
        <button key={folder.id} type="button" className={chip(!showingTrash && folder.id === currentFolder)} onClick={() => choose(folder.id)}>
          {indentedName(folder)}
        </button>
      ))}
      {canAddSubfolder(chosen) && (
        <button type="button" className="chip action with-icon" onClick={() => void library.newFolder(chosen)}>
          <FolderPlus size={14} aria-hidden="true" />
          {chosen ? `${t("home.subfolderPrefix")} "${chosen.name}"` : t("home.newFolder")}
        </button>
      )}
      {chosen && (
        <>
          <button type="button" className="chip action" onClick={() => void library.renameFolder(chosen)}>
            {t("home.renameFolder")}
          </button>
          <button type="button" className="chip action danger" onClick={() => void library.deleteFolder(chosen)}>
            {t("home.deleteFolder")}
          </button>
        </>
      )}
      <button type="button" className={chip(showingTrash)} onClick={onTrash}>
        {t("home.trash")}
        {count(trash.length)}
      </button>
    </div>
  );
}

function LessonCard({ meta, folders, open, list }: { meta: LessonMeta; folders: readonly Folder[]; open: boolean; list: boolean }) {
  const t = useT();
  const library = useLibrary();
  return (
    <article className={list ? "lesson-row" : "lesson-card"} data-lesson={meta.id}>
      <button type="button" className="lesson-open" onClick={() => void library.openLesson(meta.id)}>
        <FileText className="page-icon" size={18} aria-hidden="true" />
        {open && <span className="pill">Đang mở</span>}
        {meta.isPinned && <PinMark label={t("nav.pinned")} />}
        <strong className="lesson-title">{meta.title}</strong>
        <span className="lesson-line">{lessonLine(meta, folders)}</span>
      </button>
      <LessonControls meta={meta} folders={folders} rootLabel={t("nav.rootFolder")} />
    </article>
  );
}

function Listing({ layout, search }: { layout: "grid" | "list"; search: ReturnType<typeof useLessonSearch> }) {
  const library = useLibrary();
  const t = useT();
  const lessons = useApp((s) => (s.libraryLoaded ? s.lessons : s.lessonsHead));
  const folders = useApp((s) => s.folders);
  const openTabs = useApp((s) => s.openTabs);
  const currentFolder = useApp((s) => s.currentFolder);
  const result = search.searching ? search.result : null;
  const items = result ? result.items : lessonsIn(lessons, currentFolder);
  const { shown, sentinel } = usePaged(items, result ?? currentFolder);
  const openIds = new Set(openTabs.map((tab) => tab.id));
  return (
    <>
      {result && <p className="search-line">{homeResultLine(result.items.length, result.ms)}</p>}
      {items.length === 0 ? (
        <div className="empty">
          {result ? (
            <p>Không tìm thấy sổ nào khớp với từ khoá.</p>
          ) : (
            <>
              <p>Chưa có sổ nào trong mục này. Chọn một mẫu giấy phía trên để bắt đầu viết ngay.</p>
              <button type="button" className="primary with-icon" onClick={() => void library.quickCreate("white")}>
                <Plus size={16} aria-hidden="true" />
                Tạo sổ trắng mới
              </button>
            </>
          )}
        </div>
      ) : (
        <div className={layout === "grid" ? "lesson-grid" : "lesson-list"} aria-label={t("home.regionAria")}>
          {shown.map((meta) => (
            <LessonCard key={meta.id} meta={meta} folders={folders} open={openIds.has(meta.id)} list={layout === "list"} />
          ))}
          <div ref={sentinel} className="page-sentinel" />
        </div>
      )}
    </>
  );
}

/** Recent lessons, folders and trash; its view, layout and search start afresh each time it shows. */
function RecentBand() {
  const t = useT();
  const loaded = useApp((s) => s.libraryLoaded);
  const headOfAll = useApp((s) => s.lessonsHead.length > 0 && s.currentFolder === null);
  const trashCount = useApp((s) => s.trash.length);
  const [view, setView] = useState<"recent" | "trash">("recent");
  const [layout, setLayout] = useState<"grid" | "list">("grid");
  const search = useLessonSearch();
  return (
    <section className="home-recent">
      <div className="recent-head">
        <h2>{view === "trash" ? `${t("home.trash")} (${trashCount})` : t("home.recent")}</h2>
        {view === "recent" && (
          <>
            <input
              type="search"
              className="home-search"
              placeholder={t("home.searchPlaceholder")}
              aria-label={t("home.searchAria")}
              value={search.text}
              onChange={(event) => search.input(event.target.value)}
            />
            <div className="view-switch" role="group" aria-label={t("home.viewModeAria")}>
              {(["grid", "list"] as const).map((mode) => (
                <button key={mode} type="button" aria-pressed={layout === mode} onClick={() => setLayout(mode)}>
                  {t(mode === "grid" ? "home.viewGrid" : "home.viewList")}
                </button>
              ))}
            </div>
          </>
        )}
      </div>
      <FolderChips showingTrash={view === "trash"} onChoose={() => setView("recent")} onTrash={() => setView("trash")} />
      {/* Before the first refresh has finished, the first lessons of all may already be shown. */}
      {!loaded && !(headOfAll && view === "recent") ? (
        <p className="loading">Đang tải thư viện sổ…</p>
      ) : view === "trash" ? (
        <TrashList
          hint="Sổ trong thùng rác được giữ 30 ngày trước khi tự động xoá vĩnh viễn."
          empty="Thùng rác đang trống."
          daysText={(days) => "Còn " + days + " ngày trước khi xoá hẳn"}
        />
      ) : (
        <Listing layout={layout} search={search} />
      )}
    </section>
  );
}

/**
 * The gallery. While a lesson is shown it stays mounted but hidden with only its start band,
 * whose paper miniatures are most of its elements, so going Home reveals them instead of
 * building them again; the recent band is built anew.
 */
export function HomeGallery({ hidden = false }: { hidden?: boolean }) {
  const t = useT();
  return (
    <Activity mode={hidden ? "hidden" : "visible"}>
      <section className="home-gallery" aria-label={t("home.regionAria")}>
        <h1 className="visually-hidden" tabIndex={-1}>{t("home.regionAria")}</h1>
        <StartBand />
        {!hidden && <RecentBand />}
      </section>
    </Activity>
  );
}
