// The ribbon: five tabs over the editor's controls, the collapse button and the board-mode switch.
// Every button runs a registered action through the dispatcher; tab and collapse state live in
// the app store.
import { useId } from "react";
import { useStore } from "zustand";
import { COMMAND_COLOURS } from "../board/boardActions";
import type { BoardSession } from "../board/session";
import { useBoard } from "../board/useBoard";
import { boardTexts as T } from "../board/boardTexts";
import { currentBoard } from "../doc/document";
import { displayDescription, displayName, PAPER_PRESETS, type Locale } from "../paper/presets";
import type { ActionKey } from "../shell/actions";
import { useApp } from "../shell/hooks";
import { useServices } from "../shell/services";
import { settingsStore } from "../shell/settings";
import { onTabListKeyDown } from "../shell/tabKeys";
import { useHasAction } from "../shell/useActions";
import { Control, useAnyAction } from "./Control";
import { runControl } from "./dispatcher";
import { pressRibbonTab } from "./ribbonTabs";
import { TOOL_ICONS } from "./toolIcons";
import {
  HOME_ENTRIES,
  INSERT_ENTRIES,
  MATH_ENTRIES,
  RIBBON_TABS,
  VIEW_ENTRIES,
  VIEW_TOGGLES,
  workspaceTexts as W,
  type Entry,
  type RibbonTabId,
} from "./workspaceTexts";
import "./workspace.css";

export function Ribbon({ session, locale = "vi" }: { session: BoardSession; locale?: Locale }) {
  const tab = useApp((s) => s.ribbonTab) as RibbonTabId;
  const collapsed = useApp((s) => s.ribbonCollapsed);
  const set = useApp((s) => s.set);
  const ids = useId();
  const press = (id: RibbonTabId) => set(pressRibbonTab({ ribbonTab: tab, ribbonCollapsed: collapsed }, id));
  const tabId = (id: RibbonTabId) => `${ids}-tab-${id}`;
  const panelId = `${ids}-panel`;
  return (
    <div className="ribbon" role="region" aria-label={T.ribbonAria}>
      <div className="ribbon-tabs">
        <div
          role="tablist"
          aria-label={W.ribbonTabsAria}
          className="ribbon-tablist"
          onKeyDown={(event) => onTabListKeyDown(event, (index) => set({ ribbonTab: RIBBON_TABS[index]![0], ribbonCollapsed: false }))}
        >
          {RIBBON_TABS.map(([id, label]) => (
            <button
              key={id}
              type="button"
              role="tab"
              id={tabId(id)}
              aria-selected={tab === id}
              aria-controls={!collapsed && tab === id ? panelId : undefined}
              tabIndex={tab === id ? 0 : -1}
              className={tab === id ? "active" : ""}
              onClick={() => press(id)}
            >
              {label}
            </button>
          ))}
        </div>
        <button type="button" className="ribbon-collapse" aria-expanded={!collapsed} onClick={() => set({ ribbonCollapsed: !collapsed })}>
          {collapsed ? T.expand : T.collapse}
        </button>
        <ModeSwitch session={session} />
      </div>
      {!collapsed && (
        <div className="ribbon-body" id={panelId} role="tabpanel" aria-labelledby={tabId(tab)}>
          {tab === "home" && <HomeTab session={session} locale={locale} />}
          {tab === "insert" && <Groups groups={INSERT_ENTRIES} />}
          {tab === "draw" && <DrawTab session={session} />}
          {tab === "math" && <MathTab session={session} />}
          {tab === "view" && <ViewTab />}
        </div>
      )}
    </div>
  );
}

function ModeSwitch({ session }: { session: BoardSession }) {
  const { snapshot } = useBoard(session);
  const services = useServices();
  const modes: [mode: "paged" | "infinite", label: string, key: ActionKey][] = [
    ["paged", T.modePaged, "view:mode-paged"],
    ["infinite", T.modeInfinite, "view:mode-infinite"],
  ];
  return (
    <div className="mode-switch" role="radiogroup" aria-label={T.modeAria}>
      {modes.map(([mode, label, key]) => (
        <button
          key={mode}
          type="button"
          role="radio"
          aria-checked={snapshot.mode === mode}
          className={snapshot.mode === mode ? "active" : ""}
          onClick={() => runControl(services, key)}
        >
          {label}
        </button>
      ))}
    </div>
  );
}

/** Groups of plain buttons; a group shows only while one of its actions is registered. */
function Groups({ groups, pressed = () => false }: { groups: readonly Entry[][]; pressed?: (key: ActionKey) => boolean }) {
  const any = useAnyAction();
  return (
    <>
      {groups
        .filter((group) => any(group.map(([key]) => key)))
        .map((group) => (
          <div className="ribbon-group" key={group[0]![0]}>
            {group.map(([key, label]) => (
              <Control key={key} action={key} label={label} pressed={pressed(key) || undefined} />
            ))}
          </div>
        ))}
    </>
  );
}

export function ToolControl({ session, entry: [key, label], iconOnly = false }: { session: BoardSession; entry: Entry; iconOnly?: boolean }) {
  const { snapshot } = useBoard(session);
  const id = key.slice("tool:".length) as keyof typeof TOOL_ICONS;
  return <Control action={key} label={label} icon={TOOL_ICONS[id]} iconOnly={iconOnly} pressed={snapshot.tool === id} />;
}

/** The ink colours, widths and the active tool's options, shared by the "Vẽ" tab and the dock. */
export function StyleControls({ session }: { session: BoardSession }) {
  const { snapshot } = useBoard(session);
  const services = useServices();
  const hasAction = useHasAction();
  const colourKey = (colour: string): [ActionKey, string?] => {
    const command = Object.entries(COMMAND_COLOURS).find(([, c]) => c === colour)?.[0];
    return command ? [`command:${command}`] : ["ui:ink-color", colour];
  };
  return (
    <>
      {hasAction("ui:ink-color") && (
        <div className="ribbon-group" role="group" aria-label={W.colourAria}>
          {T.colours.map((colour) => {
            const [key, arg] = colourKey(colour);
            return (
              <button
                key={colour}
                type="button"
                className={`swatch${snapshot.color === colour ? " active" : ""}`}
                aria-label={colour}
                aria-pressed={snapshot.color === colour}
                style={{ background: colour }}
                onClick={() => runControl(services, key, arg)}
              />
            );
          })}
        </div>
      )}
      {hasAction("ui:ink-width") && (
        <div className="ribbon-group" role="group" aria-label={W.widthAria}>
          {T.widths.map((width) => (
            <button
              key={width}
              type="button"
              className={snapshot.width === width ? "active" : ""}
              aria-pressed={snapshot.width === width}
              onClick={() => runControl(services, "ui:ink-width", String(width))}
            >
              <span className="width-dot" style={{ width: width * 2, height: width * 2 }} />
              {width}
            </button>
          ))}
        </div>
      )}
      {snapshot.tool === "eraser" && (
        <div className="ribbon-group">
          {T.eraserModes.map(([mode, label, hint]) => (
            <button
              key={mode}
              type="button"
              title={hint}
              className={snapshot.eraserMode === mode ? "active" : ""}
              aria-pressed={snapshot.eraserMode === mode}
              onClick={() => runControl(services, "ui:eraser-mode", mode)}
            >
              {label}
            </button>
          ))}
        </div>
      )}
      {snapshot.tool === "shape" && (
        <label className="ribbon-group">
          {T.shapeKindLabel}
          <select value={snapshot.shapeKind} onChange={(e) => runControl(services, "ui:shape-kind", e.target.value)}>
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

function DrawTab({ session }: { session: BoardSession }) {
  const detached = useApp((s) => s.drawDetached);
  return (
    <>
      <div className="ribbon-group">
        {T.drawTools.map(([id, label, key]) => (
          <ToolControl key={id} session={session} entry={[`tool:${id}`, key ? `${label} (${key})` : label]} />
        ))}
      </div>
      <StyleControls session={session} />
      <div className="ribbon-group">
        <Control action="view:toggle-detach-draw" label={detached ? W.detached : W.detach} pressed={detached} />
      </div>
    </>
  );
}

export function PaperSelect({ session, locale, label }: { session: BoardSession; locale: Locale; label: string }) {
  const { doc } = useBoard(session);
  const services = useServices();
  return (
    <select aria-label={label} value={currentBoard(doc).paper} onChange={(e) => runControl(services, "command:set-paper", e.target.value)}>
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
  return (
    <>
      <div className="ribbon-group">
        {HOME_ENTRIES.tools.map((entry) => (
          <ToolControl key={entry[0]} session={session} entry={entry} />
        ))}
      </div>
      <Groups groups={[HOME_ENTRIES.ink]} />
      {snapshot.mode === "paged" && (
        <div className="ribbon-group">
          <Control action="command:add-page" label={T.addPage} />
          <Control action="command:delete-page" label={T.deletePage} />
        </div>
      )}
      <label className="ribbon-group">
        {T.paper}
        <PaperSelect session={session} locale={locale} label={T.paper} />
      </label>
    </>
  );
}

function MathTab({ session }: { session: BoardSession }) {
  const { doc, snapshot } = useBoard(session);
  // The instruments show pressed while visible; the construction tool while active.
  const pressed = (key: ActionKey) =>
    (key === "command:ruler" && doc.stemTools.ruler !== null) ||
    (key === "command:protractor" && doc.stemTools.protractor !== null) ||
    (key === "tool:geometry" && snapshot.tool === "geometry");
  return <Groups groups={MATH_ENTRIES} pressed={pressed} />;
}

function ViewTab() {
  const app = useApp((s) => s);
  const theme = useStore(settingsStore, (s) => s.theme);
  const on: Partial<Record<ActionKey, boolean>> = {
    "view:toggle-outline": app.outlineOpen,
    "view:toggle-library": app.drawerOpen,
    "view:toggle-ruler": app.showRuler,
    "view:toggle-detach-draw": app.drawDetached,
  };
  return (
    <>
      <div className="ribbon-group">
        {VIEW_TOGGLES.map(([key, label]) => (
          <Control key={key} action={key} label={label} pressed={on[key] ?? false} />
        ))}
      </div>
      <Groups groups={[VIEW_ENTRIES]} />
      <div className="ribbon-group">
        <Control action="view:toggle-theme" label={theme === "dark" ? W.themeToLight : W.themeToDark} />
      </div>
    </>
  );
}


