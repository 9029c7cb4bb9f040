// Waiting for saves and reading what reached the disk, for walks over one open lesson.
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";

/** Waits until the status bar says the lesson is saved. */
export async function waitSaved(page) {
  await page.waitForFunction(() => document.querySelector(".save-status")?.textContent?.startsWith("Đã lưu"));
}

/** Makes `change`, then waits for the save it starts to end. */
export async function changeAndSave(page, change) {
  await change();
  await page.waitForFunction(() => document.querySelector(".save-status")?.textContent !== "Đã lưu");
  await waitSaved(page);
}

/** The `lesson.json` of the only lesson in the data folder `dataDir`. */
export function onlyLessonOnDisk(dataDir) {
  const dir = join(dataDir, "lessons");
  const [id] = readdirSync(dir);
  return JSON.parse(readFileSync(join(dir, id, "lesson.json"), "utf8"));
}
