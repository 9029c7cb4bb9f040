// Undo history of immutable document values, with transactions that fold many commits into one step.

const HISTORY_LIMIT = 50;

export class EditHistory<T> {
  private undoStack: T[] = [];
  private redoStack: T[] = [];
  private transaction: { base: T; label: string } | null = null;

  constructor(private value: T) {}

  get current(): T {
    return this.value;
  }

  get canUndo(): boolean {
    return this.transaction === null && this.undoStack.length > 0;
  }

  get canRedo(): boolean {
    return this.transaction === null && this.redoStack.length > 0;
  }

  get transactionLabel(): string | null {
    return this.transaction?.label ?? null;
  }

  /** Forgets every step and makes `value` current. */
  reset(value: T): void {
    this.value = value;
    this.undoStack = [];
    this.redoStack = [];
    this.transaction = null;
  }

  commit(value: T): void {
    if (value === this.value) return;
    if (this.transaction === null) this.push(this.value);
    this.value = value;
  }

  /** Changes the current value without an undo step. */
  replace(value: T): void {
    this.value = value;
  }

  begin(label: string): void {
    if (this.transaction === null) this.transaction = { base: this.value, label };
  }

  commitTransaction(): void {
    const open = this.transaction;
    if (open === null) return;
    this.transaction = null;
    if (this.value !== open.base) this.push(open.base);
  }

  abortTransaction(): void {
    const open = this.transaction;
    if (open === null) return;
    this.transaction = null;
    this.value = open.base;
  }

  undo(): boolean {
    if (!this.canUndo) return false;
    this.redoStack.push(this.value);
    this.value = this.undoStack.pop() as T;
    return true;
  }

  redo(): boolean {
    if (!this.canRedo) return false;
    this.undoStack.push(this.value);
    this.value = this.redoStack.pop() as T;
    return true;
  }

  private push(previous: T): void {
    this.undoStack.push(previous);
    if (this.undoStack.length > HISTORY_LIMIT) this.undoStack.shift();
    this.redoStack = [];
  }
}
