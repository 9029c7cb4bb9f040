// What an export reads before painting: every background and picture once per hash, the
// pictures the features prepare for their items, and the current picture of each 3D view on show.
import type { AssetRef, LessonDocument } from "../doc/types";
import type { Services } from "../shell/services";
import { snapshotAll } from "../three/snapshots";
import type { ExportPage } from "./pageBox";
import { assetKey, viewKey } from "./pagePainter";
import { HOOKED_KINDS, kindPainter } from "./painters";
import type { StoredPicture } from "./painters";

function pageAssets(page: ExportPage): AssetRef[] {
  const assets: AssetRef[] = [];
  if (page.board.backgroundAsset) assets.push(page.board.backgroundAsset);
  for (const image of page.board.images) if (image.asset && typeof image.asset === "object") assets.push(image.asset as AssetRef);
  return assets;
}

/** Pictures by key; one that cannot be read is left out (its page goes without it). */
export async function gatherPictures(services: Services, pages: readonly ExportPage[]): Promise<Map<string, StoredPicture>> {
  const pictures = new Map<string, StoredPicture>();
  const assets = pages.flatMap(pageAssets);
  const fileOf = (asset: AssetRef) => `${asset.assetHash}.${asset.ext}`;
  // Every file is asked for at once (a lesson of imported pages has one per page), then taken in page order.
  const read = new Map<string, Promise<Uint8Array | null>>();
  for (const asset of assets) {
    const file = fileOf(asset);
    if (!read.has(file)) read.set(file, services.readAsset(asset.assetHash, asset.ext).catch(() => null));
  }
  for (const asset of assets) {
    const key = assetKey(asset);
    if (pictures.has(key)) continue;
    const bytes = await read.get(fileOf(asset))!;
    if (bytes) pictures.set(key, { bytes, mime: asset.mime });
  }
  for (const kind of HOOKED_KINDS) {
    const painter = kindPainter(kind);
    if (!painter?.pictures) continue;
    for (const made of await Promise.all(pages.map((page) => painter.pictures!(page.board))))
      for (const [key, picture] of made) pictures.set(key, picture);
  }
  const views = await snapshotAll().catch(() => new Map<string, Blob>());
  for (const page of pages) {
    for (const item of page.board.threeDItems) {
      const view = views.get(item.id);
      if (view) pictures.set(viewKey(item), { bytes: new Uint8Array(await view.arrayBuffer()), mime: "image/png" });
    }
  }
  return pictures;
}

/** Whether the lesson shows models of the 3D dataset (their licence asks for credit). */
export function usesDataset(doc: LessonDocument): boolean {
  return [...doc.pages, doc.infiniteBoard].some((board) => board.threeDItems.some((item) => item.sciencePreset === "nvidia-simready"));
}
