// Worker that parses OBJ text off the page's thread, so that the pen keeps writing while a large
// model loads. Answers each request with its mesh arrays (transferred, not copied) or a failure.
import { parseObj } from "./objMeshes";

export type ObjRequest = { id: number; bytes: ArrayBuffer };
export type ObjReply = { id: number; meshes: ReturnType<typeof parseObj> } | { id: number; failed: true };

self.onmessage = (event: MessageEvent<ObjRequest>) => {
  const { id, bytes } = event.data;
  try {
    const meshes = parseObj(new TextDecoder().decode(bytes));
    const buffers = meshes.flatMap((m) => [m.position.buffer, m.normal.buffer, ...(m.color ? [m.color.buffer] : [])]) as ArrayBuffer[];
    (self as unknown as Worker).postMessage({ id, meshes } satisfies ObjReply, [...new Set(buffers)]);
  } catch {
    (self as unknown as Worker).postMessage({ id, failed: true } satisfies ObjReply);
  }
};
