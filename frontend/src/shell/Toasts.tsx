import { X } from "lucide-react";
import { useEffect } from "react";
import { useApp } from "./hooks";
import { IconButton } from "./IconButton";
import { toastLifetimeMs } from "./toasts";

export function Toasts() {
  const toasts = useApp((s) => s.toasts);
  const dismiss = useApp((s) => s.dismissToast);
  const oldest = toasts[0];

  // One timer at a time, for the oldest toast shown; the next starts when it goes.
  useEffect(() => {
    if (!oldest) return;
    const timer = setTimeout(() => dismiss(oldest.id), toastLifetimeMs(oldest.kind));
    return () => clearTimeout(timer);
  }, [oldest, dismiss]);

  return (
    <div className="toasts" aria-live="polite">
      {toasts.map((toast) => (
        <div key={toast.id} className={`toast toast-${toast.kind}`} role={toast.kind === "error" ? "alert" : "status"}>
          <span className="toast-text">{toast.text}</span>
          <IconButton icon={X} className="toast-close" label="Đóng thông báo" onClick={() => dismiss(toast.id)} />
        </div>
      ))}
    </div>
  );
}
