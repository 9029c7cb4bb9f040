// Matching and scoring of the quick command search.

import { foldText } from "../shell/foldText";
import type { CatalogueEntry } from "./catalogue";

const EMPTY_QUERY_LIMIT = 10;
const RESULT_LIMIT = 12;

function score(entry: CatalogueEntry, query: string, words: string[]): number | null {
  const title = foldText(entry.title);
  const haystack = foldText(`${entry.title} ${entry.category} ${entry.keywords}`);
  if (!words.every((word) => haystack.includes(word))) return null;
  let total = 10;
  if (title.startsWith(query)) total += 40;
  else if (title.includes(query)) total += 25;
  if (words.every((word) => title.includes(word))) total += 15;
  return total;
}

/** The entries to list for `query` among the `available` ones (kept in catalogue order). */
export function searchCatalogue(available: readonly CatalogueEntry[], query: string): CatalogueEntry[] {
  const folded = foldText(query).trim();
  const words = folded.split(" ").filter((word) => word !== "");
  if (words.length === 0) return available.slice(0, EMPTY_QUERY_LIMIT);
  return available
    .map((entry, order) => ({ entry, order, score: score(entry, folded, words) }))
    .filter((hit): hit is { entry: CatalogueEntry; order: number; score: number } => hit.score !== null)
    .sort((a, b) => b.score - a.score || a.order - b.order)
    .slice(0, RESULT_LIMIT)
    .map((hit) => hit.entry);
}

/** Entries whose action exists in this build, limited to the global ones when no lesson is shown. */
export function availableEntries(
  catalogue: readonly CatalogueEntry[],
  hasAction: (entry: CatalogueEntry) => boolean,
  lessonShown: boolean,
): CatalogueEntry[] {
  return catalogue.filter((entry) => hasAction(entry) && (lessonShown || !entry.requiresOpenDoc));
}

/** Moves the highlight by `step`, wrapping around at both ends. */
export function moveHighlight(index: number, step: number, count: number): number {
  return count === 0 ? 0 : (((index + step) % count) + count) % count;
}
