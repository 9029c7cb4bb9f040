// The file kinds a pick may ask for, with the extensions each accepts.

export const FILE_KIND_EXTENSIONS: Record<string, readonly string[]> = {
  pdf: ["pdf"],
  png: ["png"],
  image: ["png", "jpg", "jpeg", "gif", "webp"],
  video: ["mp4", "webm"],
  backup: ["tavellabackup"],
  model3d: ["glb", "gltf", "obj", "usd", "usdz", "usdc", "usda"],
  presentation: ["pptx", "key"],
};

/** The `accept` attribute of a file input for a kind ("" for an unknown kind: the core refuses it). */
export function acceptFor(kind: string): string {
  return (FILE_KIND_EXTENSIONS[kind] ?? []).map((ext) => `.${ext}`).join(",");
}
