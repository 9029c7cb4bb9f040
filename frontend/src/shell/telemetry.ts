// Telemetry and the silent update check: services that never fail to their caller.

import type { CommandClient } from "./commandClient";
import type { UpdateCheckResult } from "./commandTypes";

export function createTelemetry(client: CommandClient) {
  return {
    /** Records a usage event; false when it could not be stored. */
    track: (eventName: string, payload: Record<string, unknown> = {}): Promise<boolean> =>
      client.call("telemetry_track", { eventName, payload }).catch(() => false),
    /** Records an interface error; failures are swallowed. */
    recordError: (module: string, code: string, detail: string): Promise<void> =>
      client.call("telemetry_record_error", { module, code, detail }).then(
        () => undefined,
        () => undefined,
      ),
  };
}

export type TelemetryService = ReturnType<typeof createTelemetry>;

export function createUpdater(client: CommandClient) {
  return {
    /** The start-up check: the result, or null on any failure. */
    silentCheck: (): Promise<UpdateCheckResult | null> =>
      client.call("update_check", { feedUrl: null }).catch(() => null),
  };
}

export type UpdaterService = ReturnType<typeof createUpdater>;

/** The operating-system family reported with the install event, from the user-agent text. */
export function osMajor(userAgent: string): "macOS" | "Windows" | "iPadOS" | "other" {
  if (/iPad/.test(userAgent)) return "iPadOS";
  if (/Macintosh|Mac OS X/.test(userAgent)) return "macOS";
  if (/Windows/.test(userAgent)) return "Windows";
  return "other";
}

export function deviceClass(windowWidth: number): "desktop" | "tablet" {
  return windowWidth >= 1024 ? "desktop" : "tablet";
}
