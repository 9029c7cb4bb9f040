// The forced-update dialog: shown while the stored check result demands an update; it cannot be
// dismissed, and the library can still be backed up from it.

import { useState } from "react";
import { accountOf } from "../account/wiring";
import { messageOf, toAppError } from "../shell/appError";
import type { UpdateCheckResult } from "../shell/commandTypes";
import { DialogFrame } from "../shell/DialogFrame";
import { useApp } from "../shell/hooks";
import { useServices } from "../shell/services";
import { currentVersion, installUpdate, notesOf, openReleasePage, UPDATE } from "./updates";

export function ForcedUpdateSlot() {
  const info = useApp((s) => s.updateInfo);
  return info?.forceUpdate ? <ForcedUpdateDialog info={info} /> : null;
}

function ForcedUpdateDialog({ info }: { info: UpdateCheckResult }) {
  const services = useServices();
  const [backingUp, setBackingUp] = useState(false);
  const [updating, setUpdating] = useState(false);
  const [note, setNote] = useState<string | null>(null);
  const [showPage, setShowPage] = useState(false);
  const minimum = info.minSupportedVersion ?? info.latestVersion;

  const fail = (failure: unknown) => services.app.getState().pushToast("error", messageOf(toAppError(failure)));

  const backup = async () => {
    setBackingUp(true);
    try {
      await accountOf(services).backup("forced");
    } catch (failure) {
      fail(failure);
    } finally {
      setBackingUp(false);
    }
  };

  const update = async () => {
    if (info.installKind !== "auto") {
      await openReleasePage(services, info).then(() => setNote(UPDATE.pageOpened), fail);
      return;
    }
    setUpdating(true);
    try {
      const result = await installUpdate(services);
      if (!result.launched) {
        setNote(UPDATE.fallback);
        setShowPage(true);
      }
    } catch (failure) {
      fail(failure);
      setNote(UPDATE.fallback);
      setShowPage(true);
    } finally {
      setUpdating(false);
    }
  };

  return (
    <DialogFrame title={UPDATE.forcedTitle} role="alertdialog">
      <p>
        Phiên bản hiện tại (v{currentVersion(info)}) cũ hơn phiên bản tối thiểu được hỗ trợ (v{minimum}). {UPDATE.dataSafe}
      </p>
      <ul className="settings-list">
        {notesOf(info, 4).map((item) => (
          <li key={item}>{item}</li>
        ))}
      </ul>
      {note && <p role="status">{note}</p>}
      <div className="question-buttons">
        <button type="button" disabled={backingUp} onClick={() => void backup()}>
          {backingUp ? UPDATE.backingUp : UPDATE.forcedBackup}
        </button>
        {showPage && (
          <button type="button" onClick={() => void openReleasePage(services, info).catch(fail)}>
            {UPDATE.openRelease}
          </button>
        )}
        <button type="button" className="primary" disabled={updating} onClick={() => void update()}>
          {updating ? UPDATE.downloading : `Cập nhật lên v${info.latestVersion}`}
        </button>
      </div>
    </DialogFrame>
  );
}
