// Titles and file names of exported files.

/** A title in printable ASCII: accents removed, "đ"/"Đ" as "d"/"D", anything else as "?". */
export function asciiTitle(title: string): string {
  return title
    .replace(/đ/g, "d")
    .replace(/Đ/g, "D")
    .normalize("NFD")
    .replace(/\p{M}/gu, "")
    .replace(/[^\x20-\x7e]/gu, "?");
}

/** The base of a file name: characters file systems refuse become spaces; "Tavella" when nothing is left. */
export function fileBase(title: string): string {
  return title.replace(/[\\/:*?"<>|]/g, " ").trim() || "Tavella";
}

export const pdfFileName = (title: string) => `${fileBase(title)}.pdf`;

/** The PNG of the current board: "-trang-" and its number in paged mode, "-bang" on the infinite board. */
export function pngFileName(title: string, paged: boolean, activeIndex: number): string {
  return `${fileBase(title)}-${paged ? `trang-${activeIndex + 1}` : "bang"}.png`;
}
