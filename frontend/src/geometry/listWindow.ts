// Which rows of a long object list to render: those in view and a few either side. The list can
// hold hundreds of objects; rows out of view are left out and their height kept as padding.

export const ROW_HEIGHT = 28;
const OVERSCAN = 6;

export interface RowWindow {
  first: number;
  /** One past the last row rendered. */
  end: number;
  padTop: number;
  padBottom: number;
}

export function rowWindow(count: number, scrollTop: number, viewHeight: number): RowWindow {
  const first = Math.min(count, Math.max(0, Math.floor(scrollTop / ROW_HEIGHT) - OVERSCAN));
  const end = Math.min(count, Math.max(first, Math.ceil((scrollTop + viewHeight) / ROW_HEIGHT) + OVERSCAN));
  return { first, end, padTop: first * ROW_HEIGHT, padBottom: (count - end) * ROW_HEIGHT };
}
