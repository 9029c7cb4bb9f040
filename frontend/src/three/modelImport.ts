// Placing a 3D model file on the board: USD files are converted to OBJ by the core, the others
// stored as picked; a .gltf must carry its buffers and images inside (data URIs only).
import { AppError } from "../shell/appError";
import type { CommandClient } from "../shell/commandClient";
import type { AssetRef } from "../doc/types";
import { newModelItem, type ThreeDItem } from "./items";

export const MODEL_PLACE = { x: 120, y: 120 };
const GLTF_UNREADABLE = "Tệp .gltf không đọc được.";
const GLTF_EXTERNAL = "Tệp .gltf này dùng tệp kèm (.bin, ảnh) bên ngoài. Hãy xuất sang .glb (gói một tệp) rồi nhập lại.";

/** Throws the refusal of a .gltf that cannot be shown from its own bytes. */
export function checkGltf(bytes: Uint8Array): void {
  let json: unknown;
  try {
    json = JSON.parse(new TextDecoder().decode(bytes));
  } catch {
    throw new AppError("E_CORRUPT", GLTF_UNREADABLE);
  }
  if (typeof json !== "object" || json === null) throw new AppError("E_CORRUPT", GLTF_UNREADABLE);
  const { buffers, images } = json as { buffers?: unknown; images?: unknown };
  const external = [buffers, images].some(
    (list) => Array.isArray(list) && list.some((entry) => typeof entry?.uri === "string" && !entry.uri.startsWith("data:")),
  );
  if (external) throw new AppError("E_UNSUPPORTED", GLTF_EXTERNAL);
}

/** Asks for a model file and stores it; resolves to the item to place, or null when none was picked. */
export async function importModel(client: CommandClient, lessonId: string): Promise<ThreeDItem | null> {
  const picked = await client.call("file_pick_open", { kind: "model3d" });
  if (!picked) return null;
  const ext = picked.ext.toLowerCase();
  const args = { lessonId, token: picked.token };
  if (ext === "gltf") checkGltf(await client.call("file_read_picked", { token: picked.token }));
  const asset: AssetRef = ext.startsWith("usd") ? await client.call("nvidia_convert_picked", args) : await client.call("import_picked_asset", args);
  const preset = ext === "glb" || ext === "gltf" ? "custom-glb" : "custom-obj";
  return newModelItem(asset, preset, picked.name, MODEL_PLACE.x, MODEL_PLACE.y);
}
