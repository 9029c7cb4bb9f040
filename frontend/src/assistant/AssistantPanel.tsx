// The assistant panel: a conversation in which the teacher asks for drawings and the model answers
// with a reply and board actions, placed as one undo step.
import { X } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useStore } from "zustand";
import { messageOf } from "../shell/appError";
import { useApp } from "../shell/hooks";
import { IconButton } from "../shell/IconButton";
import { useServices } from "../shell/services";
import { settingsStore } from "../shell/settings";
import { assistantOf } from "./assistant";
import { PROVIDERS, providerOf } from "./aiService";
import { MAX_INPUT, opensSettings, type Entry } from "./conversation";
import { SettingsLink } from "./SettingsLink";
import { PANEL } from "./texts";
import "./assistant.css";

function EntryView({ entry }: { entry: Entry }) {
  switch (entry.kind) {
    case "user":
      return (
        <li className="chat-entry chat-user">
          <span className="chat-who">{PANEL.you}</span>
          <p>{entry.text}</p>
        </li>
      );
    case "assistant":
      return (
        <li className="chat-entry chat-assistant">
          <span className="chat-who">{PANEL.assistant}</span>
          <p>{entry.text}</p>
          {entry.cards.map((card, i) => (
            <div key={i} className="chat-card">
              <strong>{card.title}</strong>
              <span>{card.detail}</span>
            </div>
          ))}
          {entry.rejected.map((r, i) => (
            <p key={i} className="chat-rejected">{`${PANEL.skipped(r.tool)}: ${r.reason}`}</p>
          ))}
          <p className="chat-meta">{entry.meta}</p>
        </li>
      );
    case "error":
      return (
        <li className="chat-entry chat-error" role="alert">
          <p>{messageOf(entry.error)}</p>
          {opensSettings(entry.error, true) && <SettingsLink />}
        </li>
      );
  }
}

export function AssistantPanel() {
  const services = useServices();
  const open = useApp((s) => s.assistantOpen);
  const setApp = useApp((s) => s.set);
  const { conversation } = assistantOf(services);
  const { entries, busy } = useStore(conversation.store);
  const docId = useStore(services.board, (s) => s.doc.id);
  const provider = useStore(settingsStore, (s) => providerOf(s.aiProvider));
  const [input, setInput] = useState("");
  const list = useRef<HTMLOListElement>(null);

  useEffect(() => conversation.follow(docId), [conversation, docId]);
  useEffect(() => {
    list.current?.lastElementChild?.scrollIntoView?.({ block: "end" });
  }, [entries.length, busy]);
  if (!open) return null;

  const send = () => {
    if (busy || input.trim() === "") return;
    const text = input;
    setInput("");
    void conversation.send(text);
  };

  return (
    <aside className="assistant-panel" aria-label={PANEL.label}>
      <header className="assistant-head">
        <h2>{PANEL.title}</h2>
        <span className="assistant-provider">{PROVIDERS[provider].label}</span>
        <IconButton icon={X} label={PANEL.close} onClick={() => setApp({ assistantOpen: false })} />
      </header>
      {entries.length === 0 && !busy && <p className="assistant-empty">{PANEL.empty}</p>}
      <ol className="assistant-entries" ref={list}>
        {entries.map((entry, i) => (
          <EntryView key={i} entry={entry} />
        ))}
        {busy && (
          <li className="chat-entry chat-thinking" role="status">
            {PANEL.thinking}
          </li>
        )}
      </ol>
      <div className="assistant-input">
        <textarea
          aria-label={PANEL.field}
          placeholder={PANEL.placeholder}
          maxLength={MAX_INPUT}
          rows={3}
          value={input}
          onChange={(e) => setInput(e.target.value)}
          onKeyDown={(e) => {
            // Enter while an input method is composing (Telex, VNI) finishes the word, never sends.
            if (e.key !== "Enter" || e.shiftKey || e.nativeEvent.isComposing || e.keyCode === 229) return;
            e.preventDefault();
            send();
          }}
        />
        {busy ? (
          <button type="button" onClick={() => void conversation.stop()}>
            {PANEL.stop}
          </button>
        ) : (
          <button type="button" className="primary" disabled={input.trim() === ""} onClick={send}>
            {PANEL.send}
          </button>
        )}
      </div>
    </aside>
  );
}
