// The mark a pinned lesson carries beside its title.
import { Pin } from "lucide-react";

export function PinMark({ label }: { label: string }) {
  return (
    <span className="pin-mark" role="img" aria-label={label} title={label}>
      <Pin size={14} fill="currentColor" aria-hidden="true" />
    </span>
  );
}
