// The footer under the board: page navigation, paper, stroke count and the zoom cluster.
import { ChevronLeft, ChevronRight, Scan, ZoomIn, ZoomOut } from "lucide-react";
import { currentBoard } from "../doc/document";
import type { BoardSession } from "../board/session";
import { useBoard } from "../board/useBoard";
import type { Locale } from "../paper/presets";
import { useT } from "../shell/hooks";
import { IconButton } from "../shell/IconButton";
import { PaperSelect } from "./Ribbon";
import { zoomPresets } from "./zoom";

export function StatusBar({ session, locale = "vi" }: { session: BoardSession; locale?: Locale }) {
  const { snapshot, doc } = useBoard(session);
  const t = useT();
  const engine = session.engine;
  const percent = Math.round(snapshot.zoom * 100);
  const paged = snapshot.mode === "paged";
  return (
    <footer className="status-bar" aria-label={t("board.statusAria")}>
      {paged ? (
        <div className="status-group">
          <IconButton icon={ChevronLeft} label={t("board.prevPageAria")} disabled={snapshot.pageIndex <= 0} onClick={() => engine.previousPage()} />
          <span data-testid="page-label">{`${t("board.pageLabel")} ${snapshot.pageIndex + 1} / ${snapshot.pageCount}`}</span>
          <IconButton
            icon={ChevronRight}
            label={t("board.nextPageAria")}
            disabled={snapshot.pageIndex >= snapshot.pageCount - 1}
            onClick={() => engine.nextPage()}
          />
          <button onClick={() => engine.addPage()}>{t("board.addPage")}</button>
          <button disabled={snapshot.pageCount <= 1} onClick={() => engine.deletePage()}>
            {t("board.deletePage")}
          </button>
        </div>
      ) : (
        <span className="chip">{t("board.infiniteBoard")}</span>
      )}
      <label className="status-group">
        {t("board.paperLabel")}
        <PaperSelect session={session} locale={locale} label={t("board.paperSelectAria")} />
      </label>
      <span data-testid="stroke-count">{`${currentBoard(doc).strokes.length} ${t("board.strokesUnit")}`}</span>
      <div className="status-group zoom">
        <button className="with-icon" title={t("board.fitPageTitle")} onClick={() => (paged ? engine.fitPage() : engine.setZoom(1))}>
          <Scan size={16} aria-hidden="true" />
          {t("board.fitPage")}
        </button>
        <IconButton icon={ZoomOut} label={t("board.zoomOut")} onClick={() => engine.setZoom(Math.max(0.25, snapshot.zoom / 1.2))} />
        <input
          type="range"
          aria-label={t("board.zoomSliderAria")}
          min={25}
          max={400}
          step={5}
          value={Math.min(400, Math.max(25, percent))}
          onChange={(e) => engine.setZoom(Number(e.target.value) / 100)}
        />
        <IconButton icon={ZoomIn} label={t("board.zoomIn")} onClick={() => engine.setZoom(Math.min(4, snapshot.zoom * 1.2))} />
        <select aria-label={t("board.zoomPresetAria")} value={Math.min(400, Math.max(25, percent))} onChange={(e) => engine.setZoom(Number(e.target.value) / 100)}>
          {zoomPresets(snapshot.zoom).map((p) => (
            <option key={p} value={p}>{`${p}%`}</option>
          ))}
        </select>
      </div>
    </footer>
  );
}
