// Which transport the page uses: the core's HTTP endpoint, or, in front-end development
// without a core, the in-memory preview backend.

import { BrowserTransport, domFiles } from "./browserTransport";
import { HttpTransport, type Transport } from "./transport";
import { desktopBridge } from "./windowEvents";

export const TOKEN_STORAGE_KEY = "tavella.token";

interface TokenPlace {
  location: Pick<Location, "hash" | "pathname" | "search">;
  history: Pick<History, "replaceState">;
  sessionStorage: Pick<Storage, "getItem" | "setItem">;
}

/** Moves the token from the address fragment ("#k=…") into session storage and returns it. */
export function takeToken(place: TokenPlace): string | null {
  const match = /^#k=([0-9A-Za-z]+)$/.exec(place.location.hash);
  if (match) {
    try {
      place.sessionStorage.setItem(TOKEN_STORAGE_KEY, match[1]!);
    } catch {
      // Session storage unavailable: the token still serves this page.
    }
    place.history.replaceState(null, "", place.location.pathname + place.location.search);
    return match[1]!;
  }
  try {
    return place.sessionStorage.getItem(TOKEN_STORAGE_KEY);
  } catch {
    return null;
  }
}

export interface Connection {
  transport: Transport;
  isDesktop: boolean;
  /** True when the core answers (in the window or in a browser), false for the preview backend. */
  realCore: boolean;
}

/**
 * `preview` builds the preview backend; it is given only by the development server, so a
 * product page opened without its token talks to the core (which refuses it) and never
 * keeps lessons in memory where they would be lost.
 */
export function connect(target: Window, preview: (() => Transport) | null): Connection {
  const token = takeToken(target);
  if (token === null && preview) return { transport: preview(), isDesktop: false, realCore: false };
  const options = { base: "", token: token ?? "" };
  if (desktopBridge(target)) return { transport: new HttpTransport(options), isDesktop: true, realCore: true };
  return { transport: new BrowserTransport(options, domFiles), isDesktop: false, realCore: true };
}
