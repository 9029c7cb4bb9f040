// The outline column: page cards with miniatures, or the lesson's contents. A miniature is drawn
// only once its card scrolls into view, and kept per page value.
import { memo, useEffect, useRef, useState } from "react";
import { PanelLeftClose, PanelLeftOpen } from "lucide-react";
import type { BoardSession } from "../board/session";
import { useBoard } from "../board/useBoard";
import { isInfinite } from "../doc/document";
import type { BoardPage } from "../doc/types";
import { displayName, paperById, type Locale } from "../paper/presets";
import { useApp, useT } from "../shell/hooks";
import { useServices } from "../shell/services";
import { onTabListKeyDown } from "../shell/tabKeys";
import { Control } from "./Control";
import { runAction } from "./dispatcher";
import { cardLine, cardTitle, contentsEntries, miniatureStrokes, type ContentsEntry } from "./outline";
import { workspaceTexts as W } from "./workspaceTexts";

const MINI_WIDTH = 160;

const drawn = new WeakMap<BoardPage, HTMLCanvasElement>();

/** The miniature of a page value, drawn once. */
function miniature(board: BoardPage): HTMLCanvasElement {
  let canvas = drawn.get(board);
  if (canvas) return canvas;
  canvas = document.createElement("canvas");
  const scale = MINI_WIDTH / board.width;
  canvas.width = MINI_WIDTH;
  canvas.height = Math.round(board.height * scale);
  const g = canvas.getContext("2d");
  if (g) {
    g.fillStyle = paperById(board.paper).background_hex;
    g.fillRect(0, 0, canvas.width, canvas.height);
    g.scale(scale, scale);
    g.lineCap = "round";
    g.lineJoin = "round";
    for (const s of miniatureStrokes(board)) {
      if (s.points.length === 0) continue;
      g.globalAlpha = s.opacity;
      g.strokeStyle = s.color;
      g.lineWidth = s.width;
      g.beginPath();
      s.points.forEach(([x, y], i) => (i === 0 ? g.moveTo(x, y) : g.lineTo(x, y)));
      g.stroke();
    }
  }
  drawn.set(board, canvas);
  return canvas;
}

function Miniature({ board }: { board: BoardPage }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const [visible, setVisible] = useState(false);
  useEffect(() => {
    const el = canvas.current!;
    if (typeof IntersectionObserver === "undefined") return setVisible(true);
    const observer = new IntersectionObserver((entries) => setVisible(entries.some((e) => e.isIntersecting)));
    observer.observe(el);
    return () => observer.disconnect();
  }, []);
  useEffect(() => {
    const el = canvas.current!;
    if (!visible) return;
    const source = miniature(board);
    el.width = source.width;
    el.height = source.height;
    el.getContext("2d")?.drawImage(source, 0, 0);
  }, [visible, board]);
  return (
    <canvas
      ref={canvas}
      className="outline-mini"
      aria-hidden="true"
      width={MINI_WIDTH}
      height={Math.round((board.height * MINI_WIDTH) / board.width)}
      style={{ background: paperById(board.paper).background_hex }}
    />
  );
}

/** Goes to a page (replace) and fits it. */
function goToPage(services: ReturnType<typeof useServices>, index: number): void {
  void services.background(async () => {
    await runAction(services, "command:go-to-page", String(index));
    await runAction(services, "view:fit-page");
  });
}

/** One page's card; a stroke on another page leaves it as it is (its page value is the same). */
const PageCard = memo(function PageCard({ board, index, active, locale }: { board: BoardPage; index: number; active: boolean; locale: Locale }) {
  const t = useT();
  const services = useServices();
  const onGo = () => goToPage(services, index);
  return (
    <li>
      <button type="button" className={active ? "outline-card active" : "outline-card"} aria-current={active ? "page" : undefined} onClick={onGo}>
        <span className="outline-number">{index + 1}</span>
        <Miniature board={board} />
        <span className="outline-title">{cardTitle(board)}</span>
        <span className="outline-line">
          {cardLine(board, displayName(paperById(board.paper), locale), { strokes: t("board.strokesUnit"), items: t("board.itemsUnit") })}
        </span>
      </button>
    </li>
  );
});

function PagesTab({ session, locale }: { session: BoardSession; locale: Locale }) {
  const { doc } = useBoard(session);
  if (isInfinite(doc)) {
    const board = doc.infiniteBoard;
    return (
      <div className="outline-infinite">
        <p>{W.outlineInfinite(board.strokes.length)}</p>
        <Control action="view:centre-on" label={W.outlineCentre} arg={`${board.width / 2} ${board.height / 2}`} />
        <Control action="view:mode-paged" label={W.outlineToPaged} />
      </div>
    );
  }
  return (
    <>
      <div className="outline-buttons">
        <Control action="command:add-page" label={W.outlineAdd} />
        <Control action="command:delete-page" label={W.outlineDelete} />
      </div>
      <ol className="outline-cards">
        {doc.pages.map((board, index) => (
          <PageCard key={board.id} board={board} index={index} active={index === doc.activePageIndex} locale={locale} />
        ))}
      </ol>
    </>
  );
}

function ContentsTab({ session }: { session: BoardSession }) {
  const services = useServices();
  const { doc } = useBoard(session);
  const entries = contentsEntries(doc);
  if (entries.length === 0) return <p className="outline-empty">{W.outlineEmpty}</p>;
  const go = (entry: ContentsEntry) =>
    void services.background(async () => {
      if (entry.page >= 0 && entry.page !== doc.activePageIndex) await runAction(services, "command:go-to-page", String(entry.page));
      if (entry.at) await runAction(services, "view:centre-on", `${entry.at.x} ${entry.at.y}`);
      else await runAction(services, "view:fit-page");
    });
  return (
    <ol className="outline-contents">
      {entries.map((entry, i) => (
        <li key={i}>
          <button type="button" onClick={() => go(entry)}>
            <span className="outline-title">{entry.title}</span>
            <span className="outline-line">{`${entry.page >= 0 ? `Tr. ${entry.page + 1}` : "Bảng vô hạn"} · ${entry.subtitle}`}</span>
          </button>
        </li>
      ))}
    </ol>
  );
}

export function Outline({ session, locale = "vi" }: { session: BoardSession; locale?: Locale }) {
  const open = useApp((s) => s.outlineOpen);
  const tab = useApp((s) => s.outlineTab);
  const set = useApp((s) => s.set);
  const { doc } = useBoard(session);
  if (!open) return <Control action="view:toggle-outline" className="outline-show" label={W.outlineShow} icon={PanelLeftOpen} iconOnly />;
  const count = isInfinite(doc) ? 1 : doc.pages.length;
  const tabs: [string, string][] = [
    ["pages", W.outlinePagesTab(count)],
    ["contents", W.outlineContentsTab],
  ];
  return (
    <aside className="outline" aria-label={`${W.outlinePagesTab(count)} · ${W.outlineContentsTab}`}>
      <div className="outline-head">
        <div role="tablist" className="outline-tabs" onKeyDown={(e) => onTabListKeyDown(e, (index) => set({ outlineTab: tabs[index]![0] }))}>
          {tabs.map(([id, label]) => (
            <button
              key={id}
              type="button"
              role="tab"
              aria-selected={tab === id}
              tabIndex={tab === id ? 0 : -1}
              className={tab === id ? "active" : ""}
              onClick={() => set({ outlineTab: id })}
            >
              {label}
            </button>
          ))}
        </div>
        <Control action="view:toggle-outline" label={W.outlineHide} icon={PanelLeftClose} iconOnly />
      </div>
      <div className="outline-body">{tab === "contents" ? <ContentsTab session={session} /> : <PagesTab session={session} locale={locale} />}</div>
    </aside>
  );
}
