// The board camera: screen = board × zoom + pan.

export interface Camera {
  zoom: number;
  panX: number;
  panY: number;
  width: number;
  height: number;
  dpr: number;
}

export const MIN_ZOOM = 0.25;
export const MAX_ZOOM = 6;
const FIT_MARGIN = 48;
const FIT_MAX_ZOOM = 2;

export const clampZoom = (z: number) => Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, z));

export function toBoard(camera: Camera, sx: number, sy: number): { x: number; y: number } {
  return { x: (sx - camera.panX) / camera.zoom, y: (sy - camera.panY) / camera.zoom };
}

export function toScreen(camera: Camera, x: number, y: number): { x: number; y: number } {
  return { x: x * camera.zoom + camera.panX, y: y * camera.zoom + camera.panY };
}

/** Fits and centres a page of the given size in the view. */
export function fitPage(camera: Camera, pageWidth: number, pageHeight: number): Camera {
  const zoom = Math.max(
    MIN_ZOOM,
    Math.min((camera.width - FIT_MARGIN) / pageWidth, (camera.height - FIT_MARGIN) / pageHeight, FIT_MAX_ZOOM),
  );
  return { ...camera, zoom, panX: (camera.width - pageWidth * zoom) / 2, panY: (camera.height - pageHeight * zoom) / 2 };
}

/** Zooms by `factor`, keeping the board point under screen point (x, y) fixed. */
export function zoomAt(camera: Camera, factor: number, x: number, y: number): Camera {
  const zoom = clampZoom(camera.zoom * factor);
  const k = zoom / camera.zoom;
  return { ...camera, zoom, panX: x - (x - camera.panX) * k, panY: y - (y - camera.panY) * k };
}

export function setZoom(camera: Camera, zoom: number): Camera {
  return zoomAt(camera, clampZoom(zoom) / camera.zoom, camera.width / 2, camera.height / 2);
}

/** Centres the view on a board point. */
export function panToPagePoint(camera: Camera, x: number, y: number): Camera {
  return { ...camera, panX: camera.width / 2 - x * camera.zoom, panY: camera.height / 2 - y * camera.zoom };
}

export function panBy(camera: Camera, dx: number, dy: number): Camera {
  return { ...camera, panX: camera.panX + dx, panY: camera.panY + dy };
}

/** Wheel zoom factor for Ctrl/Cmd + wheel. */
export const wheelZoomFactor = (deltaY: number) => Math.exp(-0.01 * deltaY);
