import { useEffect, useId, useMemo, useRef, useState } from "react";
import { useApp, useLessonShown } from "../shell/hooks";
import { useServices } from "../shell/services";
import { CATALOGUE, type CatalogueEntry } from "./catalogue";
import { availableEntries, moveHighlight, searchCatalogue } from "./quickSearch";
import { useHasAction } from "../shell/useActions";

export function QuickSearch() {
  const services = useServices();
  const open = useApp((s) => s.commandSearchOpen);
  const setApp = useApp((s) => s.set);
  const lessonShown = useLessonShown();
  const hasAction = useHasAction();
  const [query, setQuery] = useState("");
  const [highlight, setHighlight] = useState(0);
  const box = useRef<HTMLDivElement>(null);
  const field = useRef<HTMLInputElement>(null);
  const listId = useId();

  const results = useMemo(
    () => searchCatalogue(availableEntries(CATALOGUE, (e) => hasAction(e.action), lessonShown), query),
    [hasAction, lessonShown, query],
  );

  useEffect(() => {
    if (!open) return;
    field.current?.focus();
    const onPress = (event: PointerEvent) => {
      if (!box.current?.contains(event.target as Node)) setApp({ commandSearchOpen: false });
    };
    document.addEventListener("pointerdown", onPress);
    return () => document.removeEventListener("pointerdown", onPress);
  }, [open, setApp]);

  const run = (entry: CatalogueEntry | undefined) => {
    if (!entry) return;
    setApp({ commandSearchOpen: false });
    setQuery("");
    setHighlight(0);
    // A dialog the command opens gives the focus back where it was: not to this field, whose
    // focus would open the list again over the board.
    field.current?.blur();
    void services.background(() => services.actions.run(entry.action));
  };

  const onKeyDown = (event: React.KeyboardEvent) => {
    const step = { ArrowDown: 1, ArrowUp: -1 }[event.key];
    if (step !== undefined) setHighlight((i) => moveHighlight(i, step, results.length));
    else if (event.key === "Enter") run(results[highlight]);
    else if (event.key === "Escape") setApp({ commandSearchOpen: false });
    else return;
    event.preventDefault();
    event.stopPropagation();
  };

  const expanded = open && results.length > 0;
  return (
    <div
      className="quick-search"
      ref={box}
      // Tabbing on past the field closes the list, which would otherwise cover what gets the focus.
      onBlur={(event) => {
        const next = event.relatedTarget as Node | null;
        if (next && !box.current?.contains(next)) setApp({ commandSearchOpen: false });
      }}
    >
      <input
        ref={field}
        type="search"
        className="quick-search-field"
        placeholder="Tìm công cụ, lệnh nhanh… (Ctrl/Cmd+K)"
        aria-label="Tìm công cụ, lệnh nhanh… (Ctrl/Cmd+K)"
        role="combobox"
        aria-autocomplete="list"
        aria-expanded={expanded}
        aria-controls={expanded ? listId : undefined}
        aria-activedescendant={expanded ? `${listId}-${highlight}` : undefined}
        value={query}
        onFocus={() => setApp({ commandSearchOpen: true })}
        onChange={(event) => {
          setQuery(event.target.value);
          setHighlight(0);
          setApp({ commandSearchOpen: true });
        }}
        onKeyDown={onKeyDown}
      />
      {expanded && (
        <ul className="quick-search-list" id={listId} role="listbox" aria-label="Lệnh nhanh">
          {results.map((entry, index) => (
            <li
              key={entry.id}
              id={`${listId}-${index}`}
              role="option"
              aria-selected={index === highlight}
              className={index === highlight ? "active" : undefined}
              onPointerEnter={() => setHighlight(index)}
              onClick={() => run(entry)}
            >
              <span className="qs-title">{entry.title}</span>
              <span className="qs-category">{entry.category}</span>
              {entry.shortcut && <kbd>{entry.shortcut}</kbd>}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
