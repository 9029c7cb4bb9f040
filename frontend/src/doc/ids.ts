// Item ids: prefix, "_", time in base 36, a process-wide counter and a random part.
// Counter and random part have fixed widths so that two ids made in the same
// millisecond can never spell the same text.

let counter = 0;

export function newId(prefix: string, now: number = Date.now()): string {
  counter = (counter + 1) % 1_000_000;
  const random = Math.floor(Math.random() * 1296);
  return `${prefix}_${now.toString(36)}${counter.toString(36).padStart(4, "0")}${random.toString(36).padStart(2, "0")}`;
}
