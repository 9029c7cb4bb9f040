// The Settings dialog: interface preferences, AI provider, keys and consent, privacy and
// diagnostics, and the library's data (backup, restore, erase).

import { useCallback, useEffect, useId, useRef, useState, type ReactNode } from "react";
import { useStore } from "zustand";
import { accountOf } from "../account/wiring";
import { SLOTS } from "../shell/actionSlots";
import type { AiQuotaStatus, CliStatus, HandwritingCapabilities, KeyStatus, TelemetryStatus } from "../shell/commandTypes";
import { DialogFrame } from "../shell/DialogFrame";
import { useApp, useT } from "../shell/hooks";
import { useServices, type Services } from "../shell/services";
import { settingsStore, type Settings } from "../shell/settings";
import { FONT_SCALE_LABELS, type TextKey } from "../shell/texts";
import { crashDraft, openFeedback } from "./feedback";
import { requestedSection } from "./register";
import {
  AI_TEXTS,
  CHECKING,
  CLI_PROVIDERS,
  cliLine,
  crashLine,
  isCliProvider,
  KEY_PROVIDERS,
  keyLine,
  PRIVACY_TEXTS,
  providerChange,
  quotaLine,
  recognitionLine,
  showsCliProviders,
  telemetryLine,
  type Provider,
} from "./settingsLines";
import "./settings.css";

export function SettingsDialogSlot() {
  const open = useApp((s) => s.modal === "settings");
  return open ? <SettingsDialog /> : null;
}

/** Reads one value from the core; null until known, and left as it was when the read fails. */
function useCoreValue<T>(read: (services: Services) => Promise<T>, deps: readonly unknown[] = []) {
  const services = useServices();
  const [value, setValue] = useState<T | null>(null);
  const reload = useCallback(
    () =>
      services.background(async () => {
        setValue(await read(services));
      }),
    [services, ...deps],
  );
  useEffect(() => void reload(), [reload]);
  return [value, setValue, reload] as const;
}

function SettingsDialog() {
  const t = useT();
  const openModal = useApp((s) => s.openModal);
  return (
    <DialogFrame title={t("settings.title")} onClose={() => openModal(null)} wide>
      <div className="settings-sections">
        <InterfaceSection />
        <AiSection />
        <PrivacySection />
        <DataSection />
      </div>
    </DialogFrame>
  );
}

function Section({ title, id, children }: { title: string; id?: string; children: ReactNode }) {
  const headingId = useId();
  const box = useRef<HTMLElement>(null);
  const asked = useStore(requestedSection, (s) => s.section);
  useEffect(() => {
    const section = box.current;
    if (!id || asked !== id || !section) return;
    // After the dialog has put the keyboard on its first control.
    const timer = setTimeout(() => {
      requestedSection.setState({ section: null });
      section.scrollIntoView?.({ block: "start" });
      section.querySelector<HTMLElement>("input:enabled, select:enabled, button:enabled")?.focus();
    });
    return () => clearTimeout(timer);
  }, [asked, id]);
  return (
    <section ref={box} className="settings-section" aria-labelledby={headingId} data-section={id}>
      <h3 id={headingId}>{title}</h3>
      {children}
    </section>
  );
}

function Choice<K extends keyof Settings>({ field, label, options }: { field: K; label: string; options: ReadonlyArray<[Settings[K], string]> }) {
  const value = useStore(settingsStore, (s) => s[field]);
  return (
    <label className="settings-row">
      <span>{label}</span>
      <select
        value={String(value)}
        onChange={(event) => {
          const chosen = options.find(([option]) => String(option) === event.target.value);
          if (chosen) settingsStore.getState().update({ [field]: chosen[0] } as Partial<Settings>);
        }}
      >
        {options.map(([option, text]) => (
          <option key={String(option)} value={String(option)}>
            {text}
          </option>
        ))}
      </select>
    </label>
  );
}

function InterfaceSection() {
  const t = useT();
  const locale = useStore(settingsStore, (s) => s.locale);
  const radial = useStore(settingsStore, (s) => s.radialVariant);
  const [caps] = useCoreValue<HandwritingCapabilities>((s) => s.client.call("hw_capabilities"));
  const keyed = <V,>(pairs: ReadonlyArray<[V, TextKey]>) => pairs.map(([v, key]) => [v, t(key)] as [V, string]);
  const scales = FONT_SCALE_LABELS[locale];
  return (
    <Section title={t("settings.sectionUi")}>
      <Choice field="locale" label={t("settings.language")} options={[["vi", "Tiếng Việt"], ["en", "English"]]} />
      <Choice field="fontScale" label={t("settings.fontScale")} options={[["normal", scales.normal], ["large", scales.large], ["xlarge", scales.xlarge]]} />
      <Choice field="appMode" label={t("settings.mode")} options={keyed([["note", "settings.modeNote"], ["teach", "settings.modeTeach"]])} />
      <Choice
        field="inputMode"
        label={t("settings.inputMode")}
        options={keyed([["auto", "settings.inputAuto"], ["pen", "settings.inputPen"], ["both", "settings.inputBoth"], ["touch", "settings.inputTouch"]])}
      />
      <Choice field="radialVariant" label={t("settings.radial")} options={keyed([["A", "settings.radialA"], ["B", "settings.radialB"], ["C", "settings.radialC"]])} />
      {radial === "C" && <Choice field="radialEdge" label={t("settings.edge")} options={keyed([["right", "settings.edgeRight"], ["left", "settings.edgeLeft"]])} />}
      <Choice field="theme" label={t("settings.theme")} options={keyed([["light", "settings.themeLight"], ["dark", "settings.themeDark"]])} />
      <p className="settings-line">{recognitionLine(caps)}</p>
    </Section>
  );
}

function AiSection() {
  const services = useServices();
  const provider = useStore(settingsStore, (s) => s.aiProvider);
  const advanced = useStore(settingsStore, (s) => s.showAdvancedAiCli);
  const [consent, setConsent] = useCoreValue<boolean>((s) => s.client.call("ai_consent_get"));
  const [quota] = useCoreValue<AiQuotaStatus>((s) => s.client.call("ai_quota_status"));
  const cliShown = showsCliProviders(services.realCore, { aiProvider: provider, showAdvancedAiCli: advanced });

  const setConsentOn = (granted: boolean) =>
    services.background(async () => setConsent(await services.client.call("ai_consent_set", { granted })));

  const change = (what: { provider: Provider } | { showAdvanced: boolean }) => {
    const { settings, consentOff } = providerChange(settingsStore.getState(), what);
    settingsStore.getState().update(settings);
    if (consentOff) void setConsentOn(false);
  };

  return (
    <Section title={AI_TEXTS.heading} id="ai">
      <label className="settings-check">
        <input type="checkbox" checked={consent ?? false} disabled={consent === null} onChange={(e) => void setConsentOn(e.target.checked)} />
        <span>{AI_TEXTS.consent}</span>
      </label>
      <label className="settings-row">
        <span>{AI_TEXTS.provider}</span>
        <select value={provider} onChange={(e) => change({ provider: e.target.value as Provider })}>
          <optgroup label={AI_TEXTS.keyGroup}>
            {KEY_PROVIDERS.map(([id, label]) => (
              <option key={id} value={id}>
                {label}
              </option>
            ))}
          </optgroup>
          {cliShown && (
            <optgroup label={AI_TEXTS.cliGroup}>
              {CLI_PROVIDERS.map(([id, label]) => (
                <option key={id} value={id}>
                  {label}
                </option>
              ))}
            </optgroup>
          )}
        </select>
      </label>
      {isCliProvider(provider) ? <CliTools provider={provider} /> : <KeyControls key={provider} provider={provider} />}
      {services.realCore && (
        <fieldset className="settings-box">
          <legend>{AI_TEXTS.advancedHeading}</legend>
          <label className="settings-check">
            <input type="checkbox" checked={advanced} onChange={(e) => change({ showAdvanced: e.target.checked })} />
            <span>{AI_TEXTS.advancedToggle}</span>
          </label>
          <p className="hint">{AI_TEXTS.advancedTerms}</p>
        </fieldset>
      )}
      <p className="settings-line">{quotaLine(quota)}</p>
    </Section>
  );
}

function KeyControls({ provider }: { provider: Provider }) {
  const services = useServices();
  const [status, setStatus] = useCoreValue<KeyStatus>((s) => s.client.call("ai_key_status", { provider }), [provider]);
  const [key, setKey] = useState("");
  const save = () =>
    services.background(async () => {
      setStatus(await services.client.call("ai_key_set", { provider, key }));
      setKey("");
      services.app.getState().pushToast("ok", AI_TEXTS.keySaved);
    });
  const remove = () =>
    services.background(async () => {
      await services.client.call("ai_key_delete", { provider });
      setStatus(await services.client.call("ai_key_status", { provider }));
    });
  return (
    <div className="settings-key">
      <p className="settings-line">{keyLine(status, services.realCore)}</p>
      <div className="settings-inline">
        <input type="password" aria-label={AI_TEXTS.keyField} placeholder={AI_TEXTS.keyField} value={key} autoComplete="off" onChange={(e) => setKey(e.target.value)} />
        <button type="button" className="primary" disabled={key.trim().length < 8} onClick={() => void save()}>
          {AI_TEXTS.saveKey}
        </button>
        {status?.present && (
          <button type="button" onClick={() => void remove()}>
            {AI_TEXTS.deleteKey}
          </button>
        )}
      </div>
    </div>
  );
}

function CliTools({ provider }: { provider: Provider }) {
  const [tools] = useCoreValue<CliStatus[]>((s) => s.client.call("ai_cli_status"));
  const selected = tools?.find((tool) => tool.provider === provider);
  return (
    <div className="settings-cli">
      <p className="hint">{AI_TEXTS.cliHint}</p>
      {tools === null ? (
        <p className="settings-line">{CHECKING}</p>
      ) : (
        <ul className="settings-list">
          {tools.map((tool) => (
            <li key={tool.provider}>{cliLine(tool)}</li>
          ))}
        </ul>
      )}
      {selected && !selected.installed && <p className="settings-line">{AI_TEXTS.cliMissing}</p>}
    </div>
  );
}

function PrivacySection() {
  const services = useServices();
  const [status, setStatus, reload] = useCoreValue<TelemetryStatus>((s) => s.client.call("telemetry_status"));
  const crash = crashLine(status);
  const setEnabled = (enabled: boolean) =>
    services.background(async () => setStatus(await services.client.call("telemetry_set_enabled", { enabled })));
  const clearCrash = () =>
    services.background(async () => {
      await services.client.call("telemetry_clear_crash");
      await reload();
    });
  return (
    <Section title={PRIVACY_TEXTS.heading}>
      <label className="settings-check">
        <input type="checkbox" checked={status?.enabled ?? true} disabled={status === null} onChange={(e) => void setEnabled(e.target.checked)} />
        <span>{PRIVACY_TEXTS.usage}</span>
      </label>
      <p className="settings-line">{telemetryLine(status)}</p>
      {crash && status?.lastCrash && (
        <div className="settings-crash">
          <p className="settings-line">{crash}</p>
          <div className="settings-inline">
            <button type="button" onClick={() => openFeedback(services, crashDraft(status.lastCrash!))}>
              {PRIVACY_TEXTS.sendCrash}
            </button>
            <button type="button" onClick={() => void clearCrash()}>
              {PRIVACY_TEXTS.clearCrash}
            </button>
          </div>
        </div>
      )}
    </Section>
  );
}

function DataSection() {
  const services = useServices();
  const t = useT();
  const account = accountOf(services);
  const run = (work: () => Promise<unknown>) => void services.background(work);
  return (
    <Section title={t("settings.sectionData")} id="data">
      <div className="settings-inline">
        <button type="button" onClick={() => run(() => account.backup("settings"))}>
          {t("settings.backup")}
        </button>
        <button type="button" onClick={() => run(() => account.restore("settings"))}>
          {t("settings.restoreBackup")}
        </button>
        <button type="button" className="danger" onClick={() => run(() => services.actions.run(SLOTS.eraseData))}>
          {t("settings.deleteData")}
        </button>
      </div>
    </Section>
  );
}
