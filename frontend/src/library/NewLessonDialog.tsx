// The new-lesson dialog: a name, a paper and a cover.

import { useState } from "react";
import { useStore } from "zustand";
import { DialogFrame } from "../shell/DialogFrame";
import { useApp, useT } from "../shell/hooks";
import { settingsStore } from "../shell/settings";
import type { TextKey } from "../shell/texts";
import { CoverSwatch, PaperMiniature } from "../paper/Miniature";
import { categoryKey, COVER_PRESETS, displayDescription, PAPER_PRESETS } from "../paper/presets";
import { useLibrary } from "./wiring";

export const DEFAULT_PAPER = "grid_5mm";

export function NewLessonDialog() {
  const t = useT();
  const locale = useStore(settingsStore, (s) => s.locale);
  const library = useLibrary();
  const close = useApp((s) => s.openModal);
  const [name, setName] = useState("");
  const [paper, setPaper] = useState(DEFAULT_PAPER);
  const [cover, setCover] = useState(COVER_PRESETS[0].id);
  const [busy, setBusy] = useState(false);

  const create = async () => {
    setBusy(true);
    await library.createLesson(name, paper, cover);
    setBusy(false);
  };

  return (
    <DialogFrame title={t("newLesson.title")} onClose={() => close(null)} wide>
      <form
        className="new-lesson"
        onSubmit={(event) => {
          event.preventDefault();
          void create();
        }}
      >
        <label className="field">
          <span>{t("newLesson.nameLabel")}</span>
          <input
            name="lesson-name"
            maxLength={120}
            placeholder={t("newLesson.namePlaceholder")}
            value={name}
            onChange={(event) => setName(event.target.value)}
          />
        </label>
        <fieldset className="choice-grid">
          <legend>{t("newLesson.paperLegend")}</legend>
          {PAPER_PRESETS.map((preset) => (
            <label key={preset.id} className={preset.id === paper ? "choice selected" : "choice"} title={displayDescription(preset, locale)}>
              <input type="radio" name="paper" value={preset.id} checked={preset.id === paper} onChange={() => setPaper(preset.id)} />
              <PaperMiniature paperId={preset.id} locale={locale} categoryLabel={t(categoryKey(preset.category) as TextKey)} />
            </label>
          ))}
        </fieldset>
        <fieldset className="choice-grid">
          <legend>{t("newLesson.coverLegend")}</legend>
          {COVER_PRESETS.map((preset) => (
            <label key={preset.id} className={preset.id === cover ? "choice selected" : "choice"} title={displayDescription(preset, locale)}>
              <input type="radio" name="cover" value={preset.id} checked={preset.id === cover} onChange={() => setCover(preset.id)} />
              <CoverSwatch cover={preset} locale={locale} />
            </label>
          ))}
        </fieldset>
        <div className="question-buttons">
          <button type="button" onClick={() => close(null)}>
            {t("newLesson.cancel")}
          </button>
          <button type="submit" className="primary" disabled={busy}>
            {t("newLesson.create")}
          </button>
        </div>
      </form>
    </DialogFrame>
  );
}
