// Browser mode: commands go to the core's `/ipc`, and file picks are answered by the page
// through the core's `/transfer` endpoints, with the same results as the native dialogs.

import type { PickedFile } from "./commandTypes";
import { acceptFor } from "./fileKinds";
import { HttpTransport, type HttpOptions, type ListHead, type UploadHeaders } from "./transport";

/** What the page needs from the browser to stand in for the native file dialogs. */
export interface BrowserFiles {
  /** Lets the user choose one file; null when the choice is cancelled. */
  choose(accept: string): Promise<File | null>;
  /** Hands a finished file to the browser as a download with the given name. */
  deliver(content: Blob, name: string): void;
}

export class BrowserTransport extends HttpTransport {
  /** Write tokens issued by save slots, with the name the download is offered under. */
  private readonly saveSlots = new Map<string, string>();

  constructor(options: HttpOptions, private readonly files: BrowserFiles) {
    super(options);
  }

  override async call(name: string, args: object, head?: ListHead): Promise<unknown> {
    const fields = args as Record<string, unknown>;
    if (name === "file_pick_open") return this.pickOpen(String(fields.kind));
    if (name === "file_pick_save") return this.pickSave(String(fields.kind), String(fields.defaultName));
    const result = await super.call(name, args, head);
    await this.deliverSlot(fields.token);
    return result;
  }

  override async upload(name: string, body: Uint8Array, headers: UploadHeaders): Promise<unknown> {
    const result = await super.upload(name, body, headers);
    await this.deliverSlot(headers["x-token"]);
    return result;
  }

  private async pickOpen(kind: string): Promise<PickedFile | null> {
    const file = await this.files.choose(acceptFor(kind));
    if (!file) return null;
    // The file itself is the body: the browser streams it from disk, so a backup of gigabytes is
    // never copied into page memory. Header values must be ASCII; the core decodes the name.
    return (await this.post("/transfer/upload", file, {
      "Content-Type": "application/octet-stream",
      "x-kind": kind,
      "x-file-name": encodeURIComponent(file.name),
    })) as PickedFile;
  }

  private async pickSave(kind: string, defaultName: string): Promise<PickedFile | null> {
    const picked = (await this.post("/transfer/save-slot", JSON.stringify({ kind, defaultName }), {
      "Content-Type": "application/json",
    })) as PickedFile | null;
    if (picked) this.saveSlots.set(picked.token, picked.name);
    return picked;
  }

  /** After a successful write to a save slot, the written file goes to the browser once. */
  private async deliverSlot(token: unknown): Promise<void> {
    if (typeof token !== "string") return;
    const name = this.saveSlots.get(token);
    if (name === undefined) return;
    this.saveSlots.delete(token);
    const response = await this.get(`/transfer/download/${encodeURIComponent(token)}`);
    this.files.deliver(await response.blob(), name);
  }
}

/** The page's own file input and download link. */
export const domFiles: BrowserFiles = {
  choose(accept) {
    return new Promise((resolve) => {
      const input = document.createElement("input");
      input.type = "file";
      input.accept = accept;
      input.addEventListener("change", () => resolve(input.files?.[0] ?? null), { once: true });
      input.addEventListener("cancel", () => resolve(null), { once: true });
      input.click();
    });
  },
  deliver(content, name) {
    const url = URL.createObjectURL(content);
    const link = document.createElement("a");
    link.href = url;
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(url), 60_000);
  },
};
