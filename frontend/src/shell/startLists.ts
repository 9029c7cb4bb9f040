// The library lists asked for by the page's first module, while the rest of the front end loads.

import { PAGE_SIZE } from "./paging";
import type { CommandClient } from "./commandClient";
import type { Folder, LessonMeta } from "./commandTypes";

/** The lessons to show first: the first page of a list sent in parts, or a whole short list. */
export interface LessonsHead {
  lessons: LessonMeta[];
  /** Given when the rest of the list waits to be read; called once the head is on screen. */
  readRest?: () => void;
}

export interface StartLists {
  /** Settles once expired trash has been purged. */
  purged: Promise<unknown>;
  lessons: Promise<LessonMeta[]>;
  folders: Promise<Folder[]>;
  /** Asked for once the purge has settled, failed or not: the purge touches only the trash. */
  trash: Promise<LessonMeta[]>;
  /** Resolves as soon as the first lessons have arrived; null when the list failed. */
  head: Promise<LessonsHead | null>;
}

/**
 * Asks for every lesson outside the trash, the folders and the trash, purging expired trash first.
 * Failures are kept for whoever takes the lists; until then they count as handled, so that none
 * is reported as unhandled while the page that will report it is still loading.
 */
export function askLibraryLists(client: CommandClient): StartLists {
  let takeHead!: (head: LessonsHead | null) => void;
  const head = new Promise<LessonsHead | null>((resolve) => (takeHead = resolve));
  const purged = client.call("trash_purge_expired");
  const lessons = client.callList("library_list", { folderId: null, all: true }, {
    count: PAGE_SIZE,
    take: (items) => new Promise<void>((readRest) => takeHead({ lessons: items, readRest })),
  });
  const folders = client.call("folder_list");
  const trash = purged.catch(() => undefined).then(() => client.call("trash_list"));
  void lessons.then(
    (all) => takeHead({ lessons: all }),
    () => takeHead(null),
  );
  for (const list of [purged, lessons, folders, trash]) list.catch(() => undefined);
  return { purged, lessons, folders, trash, head };
}
