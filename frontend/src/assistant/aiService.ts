// The AI service of the interface: the core's key, consent, command-line and quota commands passed
// through, the selection as a picture, and one question at a time (a new one cancels the running
// one). The page never talks to a provider itself: every question goes through the core.
import { newId } from "../doc/ids";
import type { StrokeItem } from "../doc/types";
import { AppError } from "../shell/appError";
import type { CommandClient } from "../shell/commandClient";
import type { AiAnswer, AiQuotaStatus, CliStatus, KeyStatus } from "../shell/commandTypes";

export const PROVIDERS = {
  gemini: { label: "Gemini (khoá API)", model: "gemini-2.5-flash" },
  openai: { label: "OpenAI (khoá API)", model: "gpt-4o-mini" },
  claude_cli: { label: "Gói Claude", model: "default" },
  codex_cli: { label: "Gói ChatGPT", model: "default" },
  agy_cli: { label: "Gói Google", model: "default" },
} as const;
export type Provider = keyof typeof PROVIDERS;

export const providerOf = (setting: string): Provider => (setting in PROVIDERS ? (setting as Provider) : "gemini");

export type ActionKind = "explain" | "command";

/** Strokes drawn to a PNG picture, or null when there is nothing to draw. */
export type StrokePicture = (strokes: readonly StrokeItem[]) => Promise<Uint8Array | null>;

export const BLANK_QUESTION = "Hãy nhập câu hỏi hoặc khoanh vùng cần hỏi.";

function base64(bytes: Uint8Array): string {
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary);
}

export function createAiService(client: CommandClient, picture: StrokePicture) {
  let running: string | null = null;

  const cancel = async () => {
    const id = running;
    if (id === null) return;
    running = null;
    await client.call("ai_cancel", { requestId: id });
  };

  return {
    consentGet: () => client.call("ai_consent_get"),
    consentSet: (granted: boolean) => client.call("ai_consent_set", { granted }),
    keyStatus: (provider: string): Promise<KeyStatus> => client.call("ai_key_status", { provider }),
    keySet: (provider: string, key: string): Promise<KeyStatus> => client.call("ai_key_set", { provider, key }),
    keyDelete: (provider: string) => client.call("ai_key_delete", { provider }),
    cliStatus: (): Promise<CliStatus[]> => client.call("ai_cli_status"),
    quotaStatus: (): Promise<AiQuotaStatus> => client.call("ai_quota_status"),

    /** The strokes as a base64 PNG, or null without strokes. */
    async selectionImage(strokes: readonly StrokeItem[]): Promise<string | null> {
      if (strokes.length === 0) return null;
      const png = await picture(strokes);
      return png ? base64(png) : null;
    },

    /** Asks the model through the core; a question still running is cancelled first. */
    async ask(provider: Provider, actionKind: ActionKind, prompt: string, image: string | null): Promise<AiAnswer> {
      if (prompt.trim() === "" && image === null) throw new AppError("E_INPUT", BLANK_QUESTION, false);
      const previous = running;
      const requestId = newId("ai");
      running = requestId;
      if (previous !== null) await client.call("ai_cancel", { requestId: previous }).catch(() => undefined);
      const { model } = PROVIDERS[provider];
      try {
        return await client.call("ai_ask", { req: { requestId, provider, model, actionKind, prompt, imagePngBase64: image } });
      } finally {
        if (running === requestId) running = null;
      }
    },

    /** Cancels the running question, if any; it then ends with a cancelled error. */
    cancel,
  };
}

export type AiService = ReturnType<typeof createAiService>;
