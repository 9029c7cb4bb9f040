// Test helper: renders a screen into the document inside a fresh service set (preview backend).

import { act, type ReactNode } from "react";
import { createRoot } from "react-dom/client";
import { PreviewBackend } from "./previewBackend";
import { ServicesContext, createServices, type Services } from "./services";
import { CommandClient } from "./commandClient";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export function renderWithServices(node: ReactNode): { services: Services; container: HTMLDivElement } {
  const services = createServices(new CommandClient(new PreviewBackend()), false, false);
  const container = document.body.appendChild(document.createElement("div"));
  act(() => createRoot(container).render(<ServicesContext.Provider value={services}>{node}</ServicesContext.Provider>));
  return { services, container };
}
