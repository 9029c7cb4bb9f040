import { X } from "lucide-react";
import { useEffect, useRef, type ReactNode } from "react";
import { IconButton } from "./IconButton";

const FOCUSABLE = "input, button, select, textarea, [tabindex]:not([tabindex='-1'])";

/** Tab from the last control goes round to the first, Shift+Tab from the first to the last. */
function keepTabInside(dialog: HTMLElement, event: React.KeyboardEvent): void {
  const controls = [...dialog.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((el) => !(el as HTMLButtonElement).disabled);
  if (controls.length === 0) return;
  const [first, last] = [controls[0], controls[controls.length - 1]];
  const edge = event.shiftKey ? first : last;
  if (document.activeElement !== edge && dialog.contains(document.activeElement)) return;
  event.preventDefault();
  (event.shiftKey ? last : first).focus();
}

interface Props {
  title: string;
  /** Absent for a dialog that cannot be dismissed: no close button, Escape and backdrop do nothing. */
  onClose?: () => void;
  wide?: boolean;
  /** "alertdialog" for a dialog that demands an answer. */
  role?: "dialog" | "alertdialog";
  children: ReactNode;
}

/** The frame every dialog shares: title, close button, Escape and backdrop close, focus handling. */
export function DialogFrame({ title, onClose, wide, role = "dialog", children }: Props) {
  const body = useRef<HTMLDivElement>(null);
  const closeButton = useRef<HTMLButtonElement>(null);
  const frame = useRef<HTMLDivElement>(null);
  const onCloseRef = useRef(onClose);
  onCloseRef.current = onClose;

  useEffect(() => {
    const previous = document.activeElement as HTMLElement | null;
    const first = body.current?.querySelector<HTMLElement>(FOCUSABLE) ?? closeButton.current;
    first?.focus();
    return () => previous?.focus?.();
  }, []);

  return (
    <div
      className="dialog-backdrop"
      onMouseDown={(event) => event.target === event.currentTarget && onCloseRef.current?.()}
      onKeyDown={(event) => {
        // A modal dialog keeps the keyboard inside it until it closes.
        if (event.key === "Tab" && frame.current) return keepTabInside(frame.current, event);
        if (event.key !== "Escape") return;
        event.stopPropagation();
        onCloseRef.current?.();
      }}
    >
      <div ref={frame} className={wide ? "dialog dialog-wide" : "dialog"} role={role} aria-modal="true" aria-label={title}>
        <header className="dialog-head">
          <h2>{title}</h2>
          {onClose && <IconButton ref={closeButton} icon={X} className="dialog-close" label="Đóng" onClick={() => onCloseRef.current?.()} />}
        </header>
        <div className="dialog-body" ref={body}>
          {children}
        </div>
      </div>
    </div>
  );
}
