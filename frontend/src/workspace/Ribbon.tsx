// The ribbon's "Trang đầu" and "Vẽ" tabs with the board-mode switch.
import { useId, useState } from "react";
import type { BoardSession } from "../board/session";
import type { ToolId } from "../board/tools";
import { useBoard } from "../board/useBoard";
import { displayDescription, displayName, PAPER_PRESETS, type Locale } from "../paper/presets";
import { currentBoard } from "../doc/document";
import { boardTexts as T } from "../board/boardTexts";
import { onTabListKeyDown } from "../shell/tabKeys";
import { TOOL_ICONS } from "./toolIcons";
import "./workspace.css";

const TABS = ["home", "draw"] as const;
type Tab = (typeof TABS)[number];

export function Ribbon({ session, locale = "vi" }: { session: BoardSession; locale?: Locale }) {
  const [tab, setTab] = useState<Tab>("draw");
  const [open, setOpen] = useState(true);
  const ids = useId();
  const press = (id: Tab) => {
    if (id === tab && open) setOpen(false);
    else {
      setTab(id);
      setOpen(true);
    }
  };
  const tabId = (id: Tab) => `${ids}-tab-${id}`;
  const panelId = `${ids}-panel`;
  return (
    <div className="ribbon" role="region" aria-label={T.ribbonAria}>
      <div className="ribbon-tabs">
        <div
          className="ribbon-tablist"
          role="tablist"
          aria-label={T.ribbonAria}
          onKeyDown={(event) =>
            onTabListKeyDown(event, (index) => {
              setTab(TABS[index]);
              setOpen(true);
            })
          }
        >
          {TABS.map((id) => (
            <button
              key={id}
              id={tabId(id)}
              role="tab"
              aria-selected={tab === id}
              aria-controls={open && tab === id ? panelId : undefined}
              tabIndex={tab === id ? 0 : -1}
              className={tab === id ? "active" : ""}
              onClick={() => press(id)}
            >
              {T.tabs[id]}
            </button>
          ))}
        </div>
        <button className="ribbon-collapse" aria-expanded={open} onClick={() => setOpen(!open)}>
          {open ? T.collapse : T.expand}
        </button>
        <ModeSwitch session={session} />
      </div>
      {open && (
        <div className="ribbon-body" id={panelId} role="tabpanel" aria-labelledby={tabId(tab)}>
          {tab === "draw" ? <DrawTab session={session} /> : <HomeTab session={session} locale={locale} />}
        </div>
      )}
    </div>
  );
}

function ModeSwitch({ session }: { session: BoardSession }) {
  const { snapshot } = useBoard(session);
  return (
    <div className="mode-switch" role="radiogroup" aria-label={T.modeAria}>
      {(
        [
          ["paged", T.modePaged],
          ["infinite", T.modeInfinite],
        ] as const
      ).map(([mode, label]) => (
        <button key={mode} role="radio" aria-checked={snapshot.mode === mode} className={snapshot.mode === mode ? "active" : ""} onClick={() => session.engine.setBoardMode(mode)}>
          {label}
        </button>
      ))}
    </div>
  );
}

function ToolButton({ session, id, label, active }: { session: BoardSession; id: ToolId; label: string; active: boolean }) {
  const Icon = TOOL_ICONS[id];
  return (
    <button className={active ? "with-icon active" : "with-icon"} aria-pressed={active} data-tool={id} onClick={() => session.engine.setTool(id)}>
      <Icon size={16} aria-hidden="true" />
      {label}
    </button>
  );
}

function DrawTab({ session }: { session: BoardSession }) {
  const { snapshot } = useBoard(session);
  const engine = session.engine;
  return (
    <>
      <div className="ribbon-group">
        {T.drawTools.map(([id, label, key]) => (
          <ToolButton key={id} session={session} id={id} label={key ? `${label} (${key})` : label} active={snapshot.tool === id} />
        ))}
      </div>
      <div className="ribbon-group">
        {T.colours.map((colour) => (
          <button
            key={colour}
            className={`swatch${snapshot.color === colour ? " active" : ""}`}
            aria-label={colour}
            aria-pressed={snapshot.color === colour}
            style={{ background: colour }}
            onClick={() => engine.setStyle({ color: colour })}
          />
        ))}
      </div>
      <div className="ribbon-group">
        {T.widths.map((width) => (
          <button key={width} className={snapshot.width === width ? "active" : ""} aria-pressed={snapshot.width === width} onClick={() => engine.setStyle({ width })}>
            <span className="width-dot" style={{ width: width * 2, height: width * 2 }} />
            {width}
          </button>
        ))}
      </div>
      {snapshot.tool === "eraser" && (
        <div className="ribbon-group">
          {T.eraserModes.map(([mode, label, hint]) => (
            <button key={mode} title={hint} className={snapshot.eraserMode === mode ? "active" : ""} aria-pressed={snapshot.eraserMode === mode} onClick={() => engine.setStyle({ eraserMode: mode })}>
              {label}
            </button>
          ))}
        </div>
      )}
      {snapshot.tool === "shape" && (
        <label className="ribbon-group">
          {T.shapeKindLabel}
          <select value={snapshot.shapeKind} onChange={(e) => engine.setStyle({ shapeKind: e.target.value as (typeof T.shapeKinds)[number][0] })}>
            {T.shapeKinds.map(([kind, label]) => (
              <option key={kind} value={kind}>
                {label}
              </option>
            ))}
          </select>
        </label>
      )}
    </>
  );
}

export function PaperSelect({ session, locale, label }: { session: BoardSession; locale: Locale; label: string }) {
  const { doc } = useBoard(session);
  return (
    <select aria-label={label} value={currentBoard(doc).paper} onChange={(e) => session.engine.setPaper(e.target.value)}>
      {PAPER_PRESETS.map((p) => (
        <option key={p.id} value={p.id} title={displayDescription(p, locale)}>
          {displayName(p, locale)}
        </option>
      ))}
    </select>
  );
}

function HomeTab({ session, locale }: { session: BoardSession; locale: Locale }) {
  const { snapshot } = useBoard(session);
  const engine = session.engine;
  return (
    <>
      <div className="ribbon-group">
        <ToolButton session={session} id="select" label={T.homeTools.select} active={snapshot.tool === "select"} />
        <ToolButton session={session} id="lasso" label={T.homeTools.lasso} active={snapshot.tool === "lasso"} />
        <ToolButton session={session} id="text" label={T.homeTools.text} active={snapshot.tool === "text"} />
      </div>
      {snapshot.mode === "paged" && (
        <div className="ribbon-group">
          <button onClick={() => engine.addPage()}>{T.addPage}</button>
          <button disabled={snapshot.pageCount <= 1} onClick={() => engine.deletePage()}>
            {T.deletePage}
          </button>
        </div>
      )}
      <label className="ribbon-group">
        {T.paper}
        <PaperSelect session={session} locale={locale} label={T.paper} />
      </label>
    </>
  );
}
