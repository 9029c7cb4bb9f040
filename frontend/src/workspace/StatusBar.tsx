// The footer under the board: the outline toggle, page navigation, paper, stroke count and the
// zoom cluster. Every control runs a registered action.
import { ChevronLeft, ChevronRight, PanelLeft, Scan, ZoomIn, ZoomOut } from "lucide-react";
import { currentBoard } from "../doc/document";
import type { BoardSession } from "../board/session";
import { useBoard } from "../board/useBoard";
import type { Locale } from "../paper/presets";
import { useApp, useT } from "../shell/hooks";
import { useServices } from "../shell/services";
import { Control } from "./Control";
import { runControl } from "./dispatcher";
import { PaperSelect } from "./Ribbon";
import { zoomPresets } from "./zoom";

export function StatusBar({ session, locale = "vi" }: { session: BoardSession; locale?: Locale }) {
  const { snapshot, doc } = useBoard(session);
  const services = useServices();
  const outlineOpen = useApp((s) => s.outlineOpen);
  const t = useT();
  const percent = Math.min(400, Math.max(25, Math.round(snapshot.zoom * 100)));
  const setZoom = (value: string) => runControl(services, "view:set-zoom", String(Number(value) / 100));
  return (
    <footer className="status-bar" aria-label={t("board.statusAria")}>
      <Control action="view:toggle-outline" label={t("board.outline")} title={t("board.outlineTitle")} icon={PanelLeft} pressed={outlineOpen} />
      {snapshot.mode === "paged" ? (
        <div className="status-group">
          <Control action="command:previous-page" label={t("board.prevPageAria")} icon={ChevronLeft} iconOnly />
          <span data-testid="page-label">{`${t("board.pageLabel")} ${snapshot.pageIndex + 1} / ${snapshot.pageCount}`}</span>
          <Control action="command:next-page" label={t("board.nextPageAria")} icon={ChevronRight} iconOnly />
          <Control action="command:add-page" label={t("board.addPage")} />
          <Control action="command:delete-page" label={t("board.deletePage")} />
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
        <Control action="view:fit-page" label={t("board.fitPage")} title={t("board.fitPageTitle")} icon={Scan} />
        <Control action="view:zoom-out" label={t("board.zoomOut")} icon={ZoomOut} iconOnly />
        <input
          type="range"
          aria-label={t("board.zoomSliderAria")}
          min={25}
          max={400}
          step={5}
          value={percent}
          onChange={(e) => setZoom(e.target.value)}
        />
        <Control action="view:zoom-in" label={t("board.zoomIn")} icon={ZoomIn} iconOnly />
        <select aria-label={t("board.zoomPresetAria")} value={percent} onChange={(e) => setZoom(e.target.value)}>
          {zoomPresets(snapshot.zoom).map((p) => (
            <option key={p} value={p}>{`${p}%`}</option>
          ))}
        </select>
      </div>
    </footer>
  );
}
