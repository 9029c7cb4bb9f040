// The actions the shell itself provides.

import type { Services } from "../shell/services";
import { settingsStore } from "../shell/settings";

export function registerShellActions(services: Services): void {
  const settings = () => settingsStore.getState();
  services.actions.register(
    { key: "ui:quick-search", perform: () => services.app.getState().set({ commandSearchOpen: true }) },
    {
      key: "view:toggle-theme",
      perform: () => settings().update({ theme: settings().theme === "dark" ? "light" : "dark" }),
    },
    {
      key: "view:toggle-locale",
      perform: () => settings().update({ locale: settings().locale === "vi" ? "en" : "vi" }),
    },
  );
}
