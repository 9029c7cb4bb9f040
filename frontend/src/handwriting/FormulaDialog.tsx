// The formula dialog: quick inserts, a TeX text area with a live typeset preview, sizes and
// colours; inserting adds a typed formula to the page.
import { useMemo, useRef, useState } from "react";
import { useStore } from "zustand";
import type { WidgetLayerProps } from "../board/widgets";
import { appendItem } from "../doc/document";
import { DialogFrame } from "../shell/DialogFrame";
import { useLessonShown } from "../shell/hooks";
import { useServices } from "../shell/services";
import {
  DEFAULT_FORMULA_SIZE,
  FORMULA_COLOURS,
  FORMULA_HINT,
  FORMULA_INSERT,
  FORMULA_INSERTED,
  FORMULA_NO_LESSON,
  FORMULA_PLACEHOLDER,
  FORMULA_SIZES,
  FORMULA_START,
  FORMULA_TITLE,
  formulaDialogStore,
  insertAt,
  QUICK_INSERTS,
  typedFormula,
} from "./formula";
import { typeset } from "./RecognisedItems";
import { textToTex } from "./tex";
import katex from "katex";

/** Whether KaTeX reads the TeX without an error. */
function readable(tex: string): boolean {
  try {
    katex.renderToString(tex, { throwOnError: true });
    return true;
  } catch {
    return false;
  }
}

export function FormulaDialog({ session, board }: WidgetLayerProps) {
  const open = useStore(formulaDialogStore, (s) => s.open);
  return open ? <FormulaForm session={session} board={board} /> : null;
}

function FormulaForm({ session, board }: Pick<WidgetLayerProps, "session" | "board">) {
  const services = useServices();
  const lessonShown = useLessonShown();
  const [input, setInput] = useState(FORMULA_START);
  const [size, setSize] = useState<number>(DEFAULT_FORMULA_SIZE);
  const [color, setColor] = useState(FORMULA_COLOURS[0][0]);
  const area = useRef<HTMLTextAreaElement>(null);
  const tex = textToTex(input);
  const preview = useMemo(() => ({ html: typeset(tex), ok: readable(tex) }), [tex]);
  const close = () => formulaDialogStore.setState({ open: false });

  const quick = (insert: string) => {
    const el = area.current;
    const start = el?.selectionStart ?? input.length;
    const end = el?.selectionEnd ?? input.length;
    const next = insertAt(input, start, end, insert);
    setInput(next.text);
    requestAnimationFrame(() => {
      el?.focus();
      el?.setSelectionRange(next.caret, next.caret);
    });
  };
  const insert = () => {
    const app = services.app.getState();
    if (!lessonShown) return app.pushToast("info", FORMULA_NO_LESSON);
    const item = typedFormula(input, size, color, board);
    session.engine.commit(appendItem(session.engine.doc, "beautifiedItems", item));
    close();
    app.pushToast("ok", FORMULA_INSERTED);
  };

  return (
    <DialogFrame title={FORMULA_TITLE} onClose={close} wide>
      <div className="formula-dialog" onPointerDown={(e) => e.stopPropagation()}>
        <div className="formula-quick" role="group" aria-label="Chèn nhanh">
          {QUICK_INSERTS.map(([label, insert]) => (
            <button type="button" key={label} title={insert} onClick={() => quick(insert)}>
              {label}
            </button>
          ))}
        </div>
        <textarea
          ref={area}
          aria-label={FORMULA_PLACEHOLDER}
          placeholder={FORMULA_PLACEHOLDER}
          value={input}
          spellCheck={false}
          onChange={(e) => setInput(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter" && (e.ctrlKey || e.metaKey)) {
              e.preventDefault();
              insert();
            }
          }}
        />
        <div className="formula-preview" data-testid="formula-preview" style={{ fontSize: size, color }} dangerouslySetInnerHTML={{ __html: preview.html }} />
        {!preview.ok && <p className="formula-hint" role="status">{FORMULA_HINT}</p>}
        <div className="formula-options">
          <label>
            Cỡ chữ{" "}
            <select value={size} onChange={(e) => setSize(Number(e.target.value))}>
              {FORMULA_SIZES.map((s) => (
                <option key={s} value={s}>{s}</option>
              ))}
            </select>
          </label>
          <span role="radiogroup" aria-label="Màu công thức">
            {FORMULA_COLOURS.map(([value, name]) => (
              <button type="button" key={value} role="radio" aria-checked={color === value} aria-label={name} title={name} className="formula-colour" style={{ background: value }} onClick={() => setColor(value)} />
            ))}
          </span>
          <button type="button" className="primary" onClick={insert}>
            {FORMULA_INSERT}
          </button>
        </div>
      </div>
    </DialogFrame>
  );
}
