// The backup, restore and erase flows over the core's commands. Each failure is thrown to the
// caller, which shows it as an error toast; a cancelled pick ends quietly.

import type { CommandClient } from "../shell/commandClient";
import type { EraseReport } from "../shell/commandTypes";
import type { ToastKind } from "../shell/toasts";
import { backupFileName, backupMessage, restoreMessage, type BackupEntry, type RestoreEntry } from "./accountTexts";

export interface AccountDeps {
  call: CommandClient["call"];
  /** Writes the open lesson's pending edits; rejects when they cannot be written. */
  flush(): Promise<void>;
  /** Reads the library lists again; reports its own failure. */
  refresh(): Promise<void>;
  toast(kind: ToastKind, text: string): void;
  /**
   * Closes every tab, shows the placeholder, drops the pending save and waits for one in flight:
   * a save landing after the full erase would bring a lesson folder back.
   */
  clearEditor(): Promise<void>;
  /** Puts the rating prompt back to its defaults. */
  resetReview(): void;
  now(): Date;
}

export interface AccountFlows {
  backup(entry: BackupEntry): Promise<void>;
  restore(entry: RestoreEntry): Promise<void>;
  /** Erases at `level`; `typed` is the confirmation text of level 2, sent as typed. */
  erase(level: 1 | 2, typed: string): Promise<EraseReport>;
}

export function accountFlows(deps: AccountDeps): AccountFlows {
  const { call } = deps;

  /** Runs a command that changes the library, then refreshes the lists whether it succeeded or not. */
  async function thenRefresh<T>(work: () => Promise<T>): Promise<T> {
    try {
      return await work();
    } finally {
      await deps.refresh();
    }
  }

  return {
    async backup(entry) {
      await deps.flush();
      const picked = await call("file_pick_save", { kind: "backup", defaultName: backupFileName(deps.now()) });
      if (!picked) return;
      const summary = await call("backup_export", { token: picked.token });
      const { kind, text } = backupMessage(entry, summary);
      deps.toast(kind, text);
    },

    async restore(entry) {
      // From Settings the pick comes first: the dialog is over the library, not over a lesson.
      if (entry === "library") await deps.flush();
      const picked = await call("file_pick_open", { kind: "backup" });
      if (!picked) return;
      const summary = await thenRefresh(() => call("backup_restore", { token: picked.token }));
      deps.toast("ok", restoreMessage(entry, summary));
    },

    async erase(level, typed) {
      if (level === 1) return thenRefresh(() => call("erase_level1"));
      await deps.clearEditor();
      return thenRefresh(async () => {
        const report = await call("erase_level2", { confirm: typed });
        deps.resetReview();
        return report;
      });
    },
  };
}
