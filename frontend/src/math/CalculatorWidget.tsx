// The calculator widget: angle unit, history, the field with its key pad, and the two ways out to
// the board (the result as text, the expression as a graph).
import { X } from "lucide-react";
import { useState } from "react";
import type { BoardSession } from "../board/session";
import type { CalculatorItem } from "../doc/types";
import { answer, canGraph, evaluateField, KEY_ROWS, withEntry } from "./calculator";
import { newGraphItem, resultText } from "./items";
import { mathTexts as t } from "./mathTexts";
import { useDrag } from "./useDrag";
import { add, patch, remove } from "./widgetActions";

export function CalculatorWidget({ item, session, zoom }: { item: CalculatorItem; session: BoardSession; zoom: number }) {
  const move = useDrag(zoom, (dx, dy) => patch(session, "calculators", item.id, { x: item.x + dx, y: item.y + dy }));
  const [field, setField] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [dx, dy] = move.delta ?? [0, 0];
  const edit = (text: string) => {
    setField(text);
    setError(null);
  };
  const evaluate = () => {
    const result = evaluateField(field, item.degrees);
    if (!result) return;
    if (!result.ok) return setError(result.message);
    setError(null);
    patch(session, "calculators", item.id, { history: withEntry(item, result.entry) });
  };
  const ans = answer(item);
  const insertResult = () => {
    const text = resultText(item);
    if (text) add(session, "texts", text);
  };
  return (
    <div className="math-widget calculator" style={{ left: item.x + dx, top: item.y + dy }} onPointerDown={(e) => e.stopPropagation()}>
      <div className="math-head" title={t.moveWidget} {...move.handlers}>
        <span className="math-title">{t.calculatorTitle}</span>
        <button type="button" className="calc-unit" title={t.angleUnit} aria-label={t.angleUnit} aria-pressed={item.degrees} onPointerDown={(e) => e.stopPropagation()} onClick={() => patch(session, "calculators", item.id, { degrees: !item.degrees })}>
          {item.degrees ? t.degrees : t.radians}
        </button>
        <button type="button" aria-label={t.deleteCalculator} title={t.deleteCalculator} onPointerDown={(e) => e.stopPropagation()} onClick={() => remove(session, "calculators", item.id)}>
          <X size={16} aria-hidden />
        </button>
      </div>
      <ol className="calc-history">
        {item.history.map((entry, k) => (
          <li key={k}>
            <button type="button" onClick={() => edit(entry.expr)}>
              {entry.expr} = <strong>{entry.result}</strong>
            </button>
          </li>
        ))}
      </ol>
      <input
        aria-label={t.calculatorField}
        placeholder={t.calculatorPlaceholder}
        value={field}
        spellCheck={false}
        onChange={(e) => edit(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter") evaluate();
        }}
      />
      {error && <div className="math-error" role="alert">{error}</div>}
      <div className="calc-keys">
        {KEY_ROWS.flat().map((key) => (
          <button type="button" key={key.label} onClick={() => edit(field + key.insert)}>
            {key.label}
          </button>
        ))}
        <button type="button" onClick={() => edit("")}>{t.clear}</button>
        <button type="button" aria-label="Xoá ký tự cuối" onClick={() => edit(field.slice(0, -1))}>{t.backspace}</button>
        <button type="button" onClick={() => edit(field + "x")}>{t.variable}</button>
        <button type="button" disabled={ans === null} onClick={() => ans !== null && edit(ans)}>{t.ans}</button>
        <button type="button" className="calc-equals" onClick={evaluate}>{t.equals}</button>
      </div>
      <div className="calc-actions">
        <button type="button" disabled={item.history.length === 0} onClick={insertResult}>{t.insertResult}</button>
        <button type="button" disabled={!canGraph(field)} onClick={() => add(session, "graphs", newGraphItem(item.x + 290, item.y, field.trim()))}>{t.drawGraph}</button>
      </div>
    </div>
  );
}
