// A button that shows only a lucide icon: its label is both its accessible name and its tooltip.
import type { LucideIcon } from "lucide-react";
import type { ButtonHTMLAttributes, Ref } from "react";

interface Props extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, "children" | "aria-label"> {
  icon: LucideIcon;
  label: string;
  /** The tooltip, when it says more than the label. */
  title?: string;
  /** Draws the icon filled, for a toggle that is on. */
  filled?: boolean;
  ref?: Ref<HTMLButtonElement>;
}

export function IconButton({ icon: Icon, label, title, filled = false, className, ...rest }: Props) {
  return (
    <button type="button" {...rest} className={className ? `icon-button ${className}` : "icon-button"} aria-label={label} title={title ?? label}>
      <Icon size={16} aria-hidden="true" fill={filled ? "currentColor" : "none"} />
    </button>
  );
}
