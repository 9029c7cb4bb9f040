import { afterEach, describe, expect, it, vi } from "vitest";
import { encodeArgs } from "../shell/encodedArgs";
import { appendItem, createDocument, patchItem, removeItems, updateCurrentBoard } from "./document";
import { addPage, setBoardMode } from "./pages";
import { escapedDocument, warmSerialisation } from "./serialise";
import type { LessonDocument, StrokeItem } from "./types";
import { penStroke as stroke } from "./testing";

/** The document text the core receives from a save body. */
async function savedText(doc: LessonDocument, at: number): Promise<string> {
  const body = encodeArgs({ id: doc.id, json: escapedDocument(doc, at), folderId: null });
  const args = JSON.parse(await body.text()) as { id: string; json: string; folderId: null };
  expect(args).toMatchObject({ id: doc.id, folderId: null });
  return args.json;
}

const expectSaved = async (doc: LessonDocument, at: number) =>
  expect(await savedText(doc, at)).toBe(JSON.stringify({ ...doc, updatedAtMs: at }));

function withStrokes(count: number): LessonDocument {
  const doc = createDocument("les_1", "Bài 1", "grid_5mm", 1);
  const strokes = Array.from({ length: count }, (_, i) => stroke(`st_${i.toString(36)}`, i));
  return updateCurrentBoard(doc, (board) => ({ ...board, strokes }));
}

afterEach(() => vi.restoreAllMocks());

describe("escapedDocument", () => {
  it("sends exactly JSON.stringify of the document through every edit, reusing what it kept", async () => {
    // Enough strokes for runs of runs; each step is checked after the earlier ones were kept.
    const start = withStrokes(3000);
    const steps: [string, (doc: LessonDocument) => LessonDocument][] = [
      ["append", (d) => appendItem(d, "strokes", stroke("st_new"))],
      ["remove from the middle", (d) => removeItems(d, "strokes", new Set(["st_5k", "st_5l", "st_1t0"]))],
      ["patch one", (d) => patchItem(d, "strokes", "st_2s", { color: "#dc2626" })],
      ["remove the last", (d) => removeItems(d, "strokes", new Set(["st_new"]))],
      ["fill a list whose items have no ids", (d) => updateCurrentBoard(d, (b) => ({ ...b, graphs: Array.from({ length: 1000 }, (_, i) => ({ n: i })) as never }))],
      ["remove inside it", (d) => updateCurrentBoard(d, (b) => ({ ...b, graphs: b.graphs.filter((_, i) => i !== 500) }))],
      ["add a page", addPage],
      ["draw on the infinite board", (d) => appendItem(setBoardMode(d, "infinite"), "strokes", stroke("st_inf"))],
    ];
    const docs = [start];
    await expectSaved(start, 2);
    for (const [name, edit] of steps) {
      docs.push(edit(docs[docs.length - 1]));
      await expect(savedText(docs[docs.length - 1], 3), name).resolves.toBe(JSON.stringify({ ...docs[docs.length - 1], updatedAtMs: 3 }));
    }
    // Older values (undo) are still sent as they were.
    for (const doc of docs.reverse()) await expectSaved(doc, 4);
  });

  it("ends every list properly, whichever item it ends with", async () => {
    // Each prefix ends the list at another item: some end runs at their boundary, some at the cap.
    const full = withStrokes(300);
    const loose = Array.from({ length: 300 }, (_, i) => ({ n: i }));
    for (let n = 0; n <= 300; n++) {
      const doc = updateCurrentBoard(full, (b) => ({ ...b, strokes: b.strokes.slice(0, n), graphs: loose.slice(0, n) as never }));
      await expectSaved(doc, n);
    }
  });

  it("escapes what a JSON string must escape and keeps members JSON would keep or drop", async () => {
    const doc = appendItem(createDocument("les_1", 'Tam giác "ABC" \\ đều', "white", 1), "texts", {
      id: "tx_1",
      x: 1,
      y: 2,
      width: 100,
      text: "dòng 1\ndòng 2\t\u0001 \ud83d\ude00 lẻ \ud800",
      color: "#000",
      fontSize: 20,
    });
    const odd = { ...doc, extra: { nested: [1, null] }, dropped: undefined, fn: () => 1 } as LessonDocument;
    const broken = updateCurrentBoard(odd, (board) => ({ ...board, shapes: [null, 3, "x", { id: 7 }] as never, note: undefined }));
    for (const value of [doc, odd, broken]) await expectSaved(value, 5);
  });

  it("re-encodes only the items near an edit", async () => {
    const doc = withStrokes(5000);
    for (const _ of warmSerialisation(doc));
    const stringify = vi.spyOn(JSON, "stringify");
    const encodedStrokes = () => stringify.mock.calls.filter(([value]) => (value as StrokeItem | null)?.points !== undefined).length;
    const edits = [
      appendItem(doc, "strokes", stroke("st_new")),
      removeItems(doc, "strokes", new Set(["st_1000"])),
      patchItem(doc, "strokes", "st_2000", { color: "#dc2626" }),
    ];
    for (const edited of edits) {
      stringify.mockClear();
      escapedDocument(edited, 6);
      expect(encodedStrokes()).toBeLessThanOrEqual(128);
    }
  });
});
