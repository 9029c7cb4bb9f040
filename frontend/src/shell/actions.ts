// The action registry: every action the interface can run is registered once under one key
// and run from wherever it is triggered (shortcuts, quick command search, header buttons).

export type ActionType = "command" | "tool" | "insert" | "view" | "ui";

/**
 * Registry key of an action: its type and name, for example "view:toggle-locale". Besides the
 * catalogue's keys, the shell runs these when they are registered: "command:undo",
 * "command:redo", "command:delete-sel", "command:clear-selection", "ui:assistant",
 * "ui:command-ring", "ui:ring-key" (argument: the key; its predicate says the ring is open),
 * "ui:close-ring", "view:leave-presentation", "ui:home", "ui:switch-tab" and "ui:close-tab"
 * (argument: the tab id), "ui:rename-lesson" (argument: the new title), "ui:pin-lesson" and
 * "ui:move-lesson" (argument: the folder id, empty for the top level) for the shown lesson.
 */
export type ActionKey = `${ActionType}:${string}`;

export interface Action {
  key: ActionKey;
  /** Whether the action applies right now; absent means always. */
  predicate?: () => boolean;
  /** Runs the action; a few take one text argument (a typed title, a pressed key). */
  perform(arg?: string): void | Promise<void>;
}

export class ActionRegistry {
  private readonly actions = new Map<ActionKey, Action>();
  private readonly listeners = new Set<() => void>();
  private readonly observers = new Set<(key: ActionKey) => void>();

  /** Increases with every registration, so that screens can tell the set changed. */
  version = 0;

  register(...actions: Action[]): void {
    for (const action of actions) this.actions.set(action.key, action);
    this.version += 1;
    this.listeners.forEach((listener) => listener());
  }

  has(key: ActionKey): boolean {
    return this.actions.has(key);
  }

  /** Registered and applicable now. */
  available(key: ActionKey): boolean {
    const action = this.actions.get(key);
    return !!action && (action.predicate?.() ?? true);
  }

  /** Runs an available action; resolves false when none is registered or it does not apply. */
  async run(key: ActionKey, arg?: string): Promise<boolean> {
    const action = this.actions.get(key);
    if (!action || !(action.predicate?.() ?? true)) return false;
    this.observers.forEach((observer) => observer(key));
    await action.perform(arg);
    return true;
  }

  /** Tells `observer` the key of every action about to run, whichever control ran it. */
  observe(observer: (key: ActionKey) => void): () => void {
    this.observers.add(observer);
    return () => this.observers.delete(observer);
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }
}
