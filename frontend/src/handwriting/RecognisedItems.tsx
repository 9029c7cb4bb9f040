// Recognised items over the board: text in the item's face, formulas typeset from TeX. Pressing an
// item selects and drags it (one undo step per drag); double-clicking edits it (one undo step per
// editing session); the toolbar of the selected item changes its face, flips it between text and
// formula, offers the other readings, restores the original ink or deletes it.
import katex from "katex";
import "katex/dist/katex.min.css";
import "@fontsource/patrick-hand/400.css";
import "@fontsource/pangolin/400.css";
import { useEffect, useMemo, useState } from "react";
import type { BoardSession } from "../board/session";
import type { WidgetLayerProps } from "../board/widgets";
import { useDrag } from "../math/useDrag";
import type { BeautifiedItem, FontStyle } from "./beautify";
import { hwTexts as t } from "./hwTexts";
import { chooseCandidate, editedFields, formulaToggle, patchRecognised, removeRecognised, restoreRecognised } from "./itemEdits";
import { texToPlain, textToTex } from "./tex";
import "./handwriting.css";

const FACES: [FontStyle, string][] = [
  ["print", t.facePrint],
  ["patrick", t.facePatrick],
  ["pangolin", t.facePangolin],
];

/** KaTeX's HTML for the TeX; KaTeX draws its own error rendering for TeX it cannot read. */
export function typeset(tex: string): string {
  return katex.renderToString(tex, { throwOnError: false, displayMode: false, output: "htmlAndMathml" });
}

export function RecognisedItems({ session, board, zoom }: WidgetLayerProps) {
  const [selected, setSelected] = useState<string | null>(null);
  useEffect(() => {
    const away = (e: PointerEvent) => {
      if (!(e.target instanceof Element) || !e.target.closest(".hw-item")) setSelected(null);
    };
    window.addEventListener("pointerdown", away, true);
    return () => window.removeEventListener("pointerdown", away, true);
  }, []);
  return (
    <>
      {(board.beautifiedItems as BeautifiedItem[]).map((item) => (
        <RecognisedItem
          key={item.id}
          item={item}
          session={session}
          zoom={zoom}
          selected={selected === item.id}
          select={() => setSelected(item.id)}
        />
      ))}
    </>
  );
}

interface ItemProps {
  item: BeautifiedItem;
  session: BoardSession;
  zoom: number;
  selected: boolean;
  select(): void;
}

function RecognisedItem({ item, session, zoom, selected, select }: ItemProps) {
  const move = useDrag(zoom, (dx, dy) =>
    patchRecognised(session, item.id, { x: Math.round(item.x + dx), y: Math.round(item.y + dy) }),
  );
  // The text being edited; the item changes once, when editing ends.
  const [draft, setDraft] = useState<string | null>(null);
  const shown = draft === null ? item : { ...item, ...editedFields(item, draft) };
  const [dx, dy] = move.delta ?? [0, 0];
  const finish = () => {
    if (draft !== null && draft !== (item.isFormula ? (item.latex ?? "") : item.text))
      patchRecognised(session, item.id, editedFields(item, draft));
    setDraft(null);
  };
  const startEditing = () => {
    select();
    setDraft(item.isFormula ? (item.latex ?? textToTex(item.text)) : item.text);
  };
  const tex = shown.isFormula ? shown.latex || textToTex(shown.text) : null;
  const html = useMemo(() => (tex === null ? null : typeset(tex)), [tex]);
  // A formula is named by its plain-text form (KaTeX's visible layer is hidden from assistive
  // technology); a text item by its own text.
  const name = tex !== null ? texToPlain(tex) || t.formulaItem : shown.text.trim() || t.textItem;
  const candidates = item.candidates.slice(0, 3);
  return (
    <div
      className={`hw-item face-${shown.fontStyle}${selected ? " selected" : ""}`}
      style={{ left: item.x + dx, top: item.y + dy, minWidth: Math.max(90, item.width), fontSize: shown.fontSize, color: shown.color }}
      data-item-id={item.id}
    >
      <div
        className="hw-body"
        role="group"
        tabIndex={0}
        aria-label={name}
        onPointerDown={(e) => {
          select();
          move.handlers.onPointerDown(e);
        }}
        onPointerMove={move.handlers.onPointerMove}
        onPointerUp={move.handlers.onPointerUp}
        onPointerCancel={move.handlers.onPointerCancel}
        onDoubleClick={startEditing}
      >
        {html !== null ? <span className="hw-formula" dangerouslySetInnerHTML={{ __html: html }} /> : <span className="hw-text">{shown.text}</span>}
      </div>
      {draft !== null && (
        <textarea
          className="hw-editor"
          aria-label={shown.isFormula ? t.editFormula : t.editText}
          autoFocus
          value={draft}
          onPointerDown={(e) => e.stopPropagation()}
          onChange={(e) => setDraft(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Escape" || (e.key === "Enter" && (e.ctrlKey || e.metaKey))) {
              e.preventDefault();
              e.stopPropagation();
              finish();
            }
          }}
        />
      )}
      {selected && (
        <div className="hw-toolbar" role="toolbar" aria-label={t.toolbar} onPointerDown={(e) => e.stopPropagation()}>
          {FACES.map(([face, label]) => (
            <button type="button" key={face} aria-pressed={item.fontStyle === face} onClick={() => patchRecognised(session, item.id, { fontStyle: face })}>
              {label}
            </button>
          ))}
          <button type="button" aria-pressed={item.isFormula} onClick={() => patchRecognised(session, item.id, formulaToggle(item))}>
            {item.isFormula ? t.katex : t.toFormula}
          </button>
          <button type="button" onClick={() => (draft === null ? startEditing() : finish())}>
            {draft === null ? t.edit : t.done}
          </button>
          {(item.originalStrokes?.length ?? 0) > 0 && (
            <button type="button" onClick={() => restoreRecognised(session, item.id)}>
              {t.restoreInk}
            </button>
          )}
          <button type="button" aria-label={t.remove} title={t.remove} onClick={() => removeRecognised(session, item.id)}>
            ×
          </button>
          {candidates.length > 1 && (
            <span className="hw-candidates">
              {t.suggestions}
              {candidates.map((c) => (
                <button type="button" key={c} onClick={() => patchRecognised(session, item.id, chooseCandidate(item, c))}>
                  {c}
                </button>
              ))}
            </span>
          )}
        </div>
      )}
    </div>
  );
}
