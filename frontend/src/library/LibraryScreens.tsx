// Where the library screens sit in the shell: the drawer beside the workspace, the home gallery
// while no lesson is shown, and the new-lesson dialog and save-history popover over them.

import { useStore } from "zustand";
import { useApp, useLessonShown } from "../shell/hooks";
import { useServices } from "../shell/services";
import { HomeGallery } from "./HomeGallery";
import { LibraryDrawer } from "./LibraryDrawer";
import { NewLessonDialog } from "./NewLessonDialog";
import { SaveHistoryPopover } from "./SaveHistoryPopover";
import "./library.css";

export function LibraryDrawerSlot() {
  const open = useApp((s) => s.drawerOpen && !s.presenting);
  return open ? <LibraryDrawer /> : null;
}

export function HomeSlot() {
  return <HomeGallery hidden={useLessonShown()} />;
}

export function LibraryOverlays() {
  const services = useServices();
  const shown = useLessonShown();
  const docId = useStore(services.board, (s) => s.doc.id);
  const newLesson = useApp((s) => s.modal === "new-lesson");
  const history = useApp((s) => s.saveHistoryOpen);
  return (
    <>
      {newLesson && <NewLessonDialog />}
      {history && shown && <SaveHistoryPopover key={docId} lessonId={docId} />}
    </>
  );
}
