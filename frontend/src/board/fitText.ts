// A text box's height follows its wrapped text: a text area sized by its line breaks alone would
// hide every line that wrapping adds.

/** Sets the area's height to what its text takes at the area's width, every wrapped line included. */
export function fitTextHeight(area: HTMLTextAreaElement): void {
  // An area outside the layout (not shown) measures nothing; it keeps its height until it is shown.
  if (area.offsetParent === null) return;
  // Shrink first, so that the content height is measured rather than the height set last time.
  area.style.height = "auto";
  const style = getComputedStyle(area);
  const borders = parseFloat(style.borderTopWidth) + parseFloat(style.borderBottomWidth);
  // scrollHeight holds the content and the padding; the page sizes boxes with their borders.
  area.style.height = `${area.scrollHeight + borders}px`;
}

/** Calls `refit` whenever a font finishes loading (line breaks change with the face); returns the unsubscribe. */
export function onFontsLoaded(refit: () => void): () => void {
  const fonts = typeof document === "undefined" ? undefined : document.fonts;
  if (!fonts) return () => {};
  fonts.addEventListener("loadingdone", refit);
  return () => fonts.removeEventListener("loadingdone", refit);
}
