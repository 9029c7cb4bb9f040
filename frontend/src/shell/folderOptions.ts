import type { Folder } from "./commandTypes";

/** A folder's entry in the folder selector: "— " once per level below the first. */
export function folderOptionLabel(folder: Pick<Folder, "name" | "depth">): string {
  return "— ".repeat(Math.max(0, folder.depth - 1)) + folder.name;
}
