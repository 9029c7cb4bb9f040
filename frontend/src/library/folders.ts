// Folder lists for chips, selectors and the drawer's tree.

import type { Folder } from "./ports";

/** Folders may nest four levels deep; a folder at that depth takes no subfolder. */
export const MAX_FOLDER_DEPTH = 4;

export function canAddSubfolder(folder: Pick<Folder, "depth"> | null): boolean {
  return folder === null || folder.depth < MAX_FOLDER_DEPTH;
}

/** "— " once per level below the first, as chips and folder selectors show a folder. */
export function indentedName(folder: Pick<Folder, "name" | "depth">): string {
  return "— ".repeat(Math.max(0, folder.depth - 1)) + folder.name;
}

const collator = new Intl.Collator("vi", { sensitivity: "base", numeric: true });

/** Vietnamese collation of names ("Đại số" after "Cơ học", before "Hình học"). */
export function compareVietnamese(a: string, b: string): number {
  return collator.compare(a, b);
}

export interface TreeRow {
  folder: Folder;
  /** 0 for top-level folders. */
  level: number;
}

/**
 * The tree in display order: children under their parent, sorted by `sortOrder` and then by
 * name. A folder whose parent is missing from the list is shown at the top level.
 */
export function folderTree(folders: readonly Folder[]): TreeRow[] {
  const ids = new Set(folders.map((f) => f.id));
  const children = new Map<string | null, Folder[]>();
  for (const folder of folders) {
    const parent = folder.parentId !== null && ids.has(folder.parentId) ? folder.parentId : null;
    const list = children.get(parent) ?? [];
    list.push(folder);
    children.set(parent, list);
  }
  for (const list of children.values()) {
    list.sort((a, b) => a.sortOrder - b.sortOrder || compareVietnamese(a.name, b.name));
  }
  const rows: TreeRow[] = [];
  const seen = new Set<string>();
  const visit = (parent: string | null, level: number) => {
    for (const folder of children.get(parent) ?? []) {
      if (seen.has(folder.id)) continue;
      seen.add(folder.id);
      rows.push({ folder, level });
      visit(folder.id, level + 1);
    }
  };
  visit(null, 0);
  return rows;
}

export function folderName(folders: readonly Folder[], id: string | null): string | null {
  if (id === null) return null;
  return folders.find((f) => f.id === id)?.name ?? null;
}
