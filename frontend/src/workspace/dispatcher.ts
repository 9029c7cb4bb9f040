// The command dispatcher: every editor control runs its action through here, so that a command
// has one meaning whichever control sends it, the last command is known to the command ring, and
// a command pressed with no lesson shown leads the teacher to the library instead.
import { commandKey, commandOfKey, type CommandName } from "../shell/actionSlots";
import type { ActionKey } from "../shell/actions";
import { lessonShown, type Services } from "../shell/services";

export const NO_LESSON_TEXT = "Hãy mở hoặc tạo một sổ trước.";

/** The one command that runs without a lesson: it works on the whole library. */
const WITHOUT_LESSON: ReadonlySet<CommandName> = new Set(["backup-pack"]);

/**
 * Runs one command: records it as the last command, then runs its registered action; with no
 * lesson shown it opens the library drawer with a hint instead. Resolves whether the action ran.
 */
export async function dispatch(services: Services, command: CommandName): Promise<boolean> {
  services.board.getState().set({ lastCommand: command });
  if (!WITHOUT_LESSON.has(command) && !lessonShown(services)) {
    const app = services.app.getState();
    app.set({ drawerOpen: true });
    app.pushToast("info", NO_LESSON_TEXT);
    return false;
  }
  return services.actions.run(commandKey(command));
}

/** Runs a control's action: a command through `dispatch`, anything else straight from the registry. */
export function runAction(services: Services, key: ActionKey, arg?: string): Promise<boolean> {
  const command = commandOfKey(key);
  return command ? dispatch(services, command) : services.actions.run(key, arg);
}

/** Runs a control's action in the background; a failure becomes an error toast. */
export function runControl(services: Services, key: ActionKey, arg?: string): void {
  void services.background(() => runAction(services, key, arg));
}

/** Commands run from shortcuts and the quick search are recorded as the last command too. */
export function installDispatcher(services: Services): void {
  services.actions.observe((key) => {
    const command = commandOfKey(key);
    if (command) services.board.getState().set({ lastCommand: command });
  });
}
