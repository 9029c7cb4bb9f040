// The current pictures of the 3D frames on show, by item id, for snapshots and exports: a frame
// registers while it can render and takes its registration back when it is rebuilt or removed.
export type Snapshot = () => Promise<Blob | null>;

const frames = new Map<string, Snapshot>();

export function registerSnapshot(id: string, snapshot: Snapshot): () => void {
  frames.set(id, snapshot);
  return () => {
    if (frames.get(id) === snapshot) frames.delete(id);
  };
}

/** The PNG of every frame on show that could render one. */
export async function snapshotAll(): Promise<Map<string, Blob>> {
  const pictures = new Map<string, Blob>();
  for (const [id, snapshot] of frames) {
    const png = await snapshot();
    if (png) pictures.set(id, png);
  }
  return pictures;
}

export function snapshotOf(id: string): Promise<Blob | null> {
  return frames.get(id)?.() ?? Promise.resolve(null);
}
