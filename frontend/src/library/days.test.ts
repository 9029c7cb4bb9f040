import { describe, expect, it } from "vitest";
import { daysLeft } from "./days";

const DAY = 86_400_000;
const trashedAt = 1_700_000_000_000;
const purgeAt = trashedAt + 30 * DAY;

describe("days left in the trash", () => {
  it.each([
    ["just trashed", trashedAt, 30],
    ["trashed 29.5 days ago", trashedAt + 29.5 * DAY, 1],
    ["one millisecond before the purge", purgeAt - 1, 1],
    ["exactly at the purge time", purgeAt, 0],
    ["past the purge time, not yet purged", purgeAt + 3 * DAY, 0],
    ["a day and a bit left rounds up", purgeAt - DAY - 1, 2],
  ])("%s", (_, now, expected) => {
    expect(daysLeft(purgeAt, now)).toBe(expected);
  });

  it("counts 30 days when the purge time is unknown", () => {
    expect(daysLeft(null, purgeAt + 100 * DAY)).toBe(30);
  });
});
