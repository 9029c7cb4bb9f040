// Toast records and the rules for how many stay and how long the oldest one lasts.

export type ToastKind = "ok" | "info" | "error";

export interface Toast {
  id: number;
  kind: ToastKind;
  text: string;
}

export const MAX_TOASTS = 4;

/** Adds a toast, keeping only the most recent four. */
export function addToast(list: readonly Toast[], toast: Toast): Toast[] {
  return [...list, toast].slice(-MAX_TOASTS);
}

/** Only the oldest shown toast runs a timer: 8 s for errors, 4 s otherwise. */
export function toastLifetimeMs(kind: ToastKind): number {
  return kind === "error" ? 8000 : 4000;
}
