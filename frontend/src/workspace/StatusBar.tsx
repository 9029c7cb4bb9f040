// The footer under the board: page navigation, paper, stroke count and the zoom cluster.
import { currentBoard } from "../doc/document";
import type { BoardSession } from "../board/session";
import { useBoard } from "../board/useBoard";
import type { Locale } from "../paper/presets";
import { boardTexts as T } from "./boardTexts";
import { PaperSelect } from "./Ribbon";
import { zoomPresets } from "./zoom";

export function StatusBar({ session, locale = "vi" }: { session: BoardSession; locale?: Locale }) {
  const { snapshot, doc } = useBoard(session);
  const engine = session.engine;
  const percent = Math.round(snapshot.zoom * 100);
  const paged = snapshot.mode === "paged";
  return (
    <footer className="status-bar" aria-label={T.statusAria}>
      {paged ? (
        <div className="status-group">
          <button aria-label={T.prevPageAria} disabled={snapshot.pageIndex <= 0} onClick={() => engine.previousPage()}>
            ‹
          </button>
          <span data-testid="page-label">{`${T.pageLabel} ${snapshot.pageIndex + 1} / ${snapshot.pageCount}`}</span>
          <button aria-label={T.nextPageAria} disabled={snapshot.pageIndex >= snapshot.pageCount - 1} onClick={() => engine.nextPage()}>
            ›
          </button>
          <button onClick={() => engine.addPage()}>{T.addPage}</button>
          <button disabled={snapshot.pageCount <= 1} onClick={() => engine.deletePage()}>
            {T.deletePage}
          </button>
        </div>
      ) : (
        <span className="chip">{T.infiniteBoard}</span>
      )}
      <label className="status-group">
        {T.paperLabel}
        <PaperSelect session={session} locale={locale} label={T.paperSelectAria} />
      </label>
      <span data-testid="stroke-count">{`${currentBoard(doc).strokes.length} ${T.strokesUnit}`}</span>
      <div className="status-group zoom">
        <button title={T.fitPageTitle} onClick={() => (paged ? engine.fitPage() : engine.setZoom(1))}>
          {T.fitPage}
        </button>
        <button aria-label={T.zoomOut} onClick={() => engine.setZoom(Math.max(0.25, snapshot.zoom / 1.2))}>
          −
        </button>
        <input
          type="range"
          aria-label={T.zoomSliderAria}
          min={25}
          max={400}
          step={5}
          value={Math.min(400, Math.max(25, percent))}
          onChange={(e) => engine.setZoom(Number(e.target.value) / 100)}
        />
        <button aria-label={T.zoomIn} onClick={() => engine.setZoom(Math.min(4, snapshot.zoom * 1.2))}>
          +
        </button>
        <select aria-label={T.zoomPresetAria} value={Math.min(400, Math.max(25, percent))} onChange={(e) => engine.setZoom(Number(e.target.value) / 100)}>
          {zoomPresets(snapshot.zoom).map((p) => (
            <option key={p} value={p}>{`${p}%`}</option>
          ))}
        </select>
      </div>
    </footer>
  );
}
