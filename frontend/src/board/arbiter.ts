// Decides whether a pointer press draws, pans or is ignored, from the input mode and the pen's recent use.

export type InputMode = "auto" | "pen" | "both" | "touch";
export type PointerKind = "pen" | "touch" | "mouse";
export type Decision = "draw" | "gesture" | "ignore";

const PALM_REJECTION_MS = 350;

export class InputArbiter {
  private penDown = false;
  private penSeen = false;
  private lastPenUp = Number.NEGATIVE_INFINITY;
  private readonly touches = new Set<number>();

  /** `onPenPress` cancels a finger stroke in progress. */
  constructor(
    public mode: InputMode,
    private readonly onPenPress: () => void,
  ) {}

  press(kind: PointerKind, pointerId: number, now: number): Decision {
    if (kind === "pen") {
      this.penDown = true;
      this.penSeen = true;
      this.lastPenUp = now;
      this.touches.clear();
      this.onPenPress();
      return "draw";
    }
    if (kind === "mouse" || this.mode === "touch") return "draw";
    if (this.penDown || now - this.lastPenUp < PALM_REJECTION_MS) return "ignore";
    this.touches.add(pointerId);
    const pans = this.mode === "pen" || (this.mode === "auto" && this.penSeen);
    return pans ? "gesture" : "draw";
  }

  release(kind: PointerKind, pointerId: number, now: number): void {
    if (kind === "pen") {
      this.penDown = false;
      this.lastPenUp = now;
    } else if (kind === "touch") {
      this.touches.delete(pointerId);
    }
  }
}
