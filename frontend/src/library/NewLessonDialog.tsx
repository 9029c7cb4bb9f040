// The new-lesson dialog: a name, a paper and a cover.

import { useId, useState, type ReactNode } from "react";
import { useStore } from "zustand";
import { DialogFrame } from "../shell/DialogFrame";
import { useApp, useT } from "../shell/hooks";
import { settingsStore } from "../shell/settings";
import type { TextKey } from "../shell/texts";
import { CoverSwatch, PaperMiniature } from "../paper/Miniature";
import { categoryKey, COVER_PRESETS, displayDescription, PAPER_PRESETS } from "../paper/presets";
import { useLibrary } from "./wiring";

export const DEFAULT_PAPER = "grid_5mm";

/** One radio choice: named by what it shows, described by its description (also its tooltip). */
function Choice(props: { group: string; value: string; chosen: string; description: string; onChoose(value: string): void; children: ReactNode }) {
  const id = useId();
  const checked = props.value === props.chosen;
  return (
    <label className={checked ? "choice selected" : "choice"} title={props.description}>
      <input type="radio" name={props.group} value={props.value} checked={checked} aria-describedby={id} onChange={() => props.onChoose(props.value)} />
      {props.children}
      {/* Hidden, so that it is not part of the name; read as the description all the same. */}
      <span id={id} hidden>
        {props.description}
      </span>
    </label>
  );
}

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
            <Choice key={preset.id} group="paper" value={preset.id} chosen={paper} description={displayDescription(preset, locale)} onChoose={setPaper}>
              <PaperMiniature paperId={preset.id} locale={locale} categoryLabel={t(categoryKey(preset.category) as TextKey)} />
            </Choice>
          ))}
        </fieldset>
        <fieldset className="choice-grid">
          <legend>{t("newLesson.coverLegend")}</legend>
          {COVER_PRESETS.map((preset) => (
            <Choice key={preset.id} group="cover" value={preset.id} chosen={cover} description={displayDescription(preset, locale)} onChoose={setCover}>
              <CoverSwatch cover={preset} locale={locale} />
            </Choice>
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
