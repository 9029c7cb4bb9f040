// Waiting for the screen to show a change before starting work that would hold it back.

/**
 * Resolves once the next frame has been painted: a task queued from the frame's callback runs
 * after its paint. A hidden page draws no frames, so a timer stands in for it.
 */
export function nextPaint(): Promise<void> {
  return new Promise((resolve) => {
    requestAnimationFrame(() => setTimeout(resolve, 0));
    setTimeout(resolve, 250);
  });
}
