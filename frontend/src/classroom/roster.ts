// The roster as the picker card sees it: one class, "Lớp mặc định", which also takes in the names
// that first-generation lessons brought under "Mac dinh", so that no imported student is left out.
import type { CommandClient } from "../shell/commandClient";
import type { RosterEntry } from "../shell/commandTypes";

export const CLASS_LABEL = "Lớp mặc định";
/** Where the core puts the names taken out of first-generation lessons. */
export const IMPORTED_CLASS_LABEL = "Mac dinh";
export const NAME_MAX_CHARS = 80;

export async function readRoster(client: CommandClient): Promise<RosterEntry[]> {
  const [own, imported] = await Promise.all([
    client.call("roster_list", { classLabel: CLASS_LABEL }),
    client.call("roster_list", { classLabel: IMPORTED_CLASS_LABEL }),
  ]);
  return [...own, ...imported];
}

/** Adds a name to the card's class; a blank name is not sent. Resolves whether it was sent. */
export async function addName(client: CommandClient, text: string): Promise<boolean> {
  const name = text.trim();
  if (name === "") return false;
  await client.call("roster_add", { classLabel: CLASS_LABEL, name });
  return true;
}
