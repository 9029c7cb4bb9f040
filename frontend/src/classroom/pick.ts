// The fair pick: among the students called least often, one chosen by a uniform number u in [0, 1),
// so nobody is called a second time before everyone has been called once.
import type { RosterEntry } from "../shell/commandTypes";

export function fairPick(roster: readonly RosterEntry[], u: number): RosterEntry | null {
  if (roster.length === 0) return null;
  const least = Math.min(...roster.map((entry) => entry.pickCount));
  const candidates = roster.filter((entry) => entry.pickCount === least);
  const n = candidates.length;
  return candidates[((Math.floor(u * n) % n) + n) % n];
}
