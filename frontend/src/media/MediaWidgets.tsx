// Pictures, videos and web pages of the current board, in the board's widget layer under the
// text boxes: a picture moves by dragging it, a video or web frame by its header; each has a
// resize corner and a remove button. A video or web frame drawn through lets pointer input pass
// to the board, all but its header, so that ink goes over the page or the film.
import { Trash2 } from "lucide-react";
import { useMemo } from "react";
import type { BoardSession } from "../board/session";
import type { WidgetLayerProps } from "../board/widgets";
import { patchItem, removeItems } from "../doc/document";
import type { ItemOf, LooseItem } from "../doc/types";
import { readImage, readWebVideo, resizedFrame, resizedImage } from "./items";
import { mediaTexts as t } from "./texts";
import { useAssetUrl } from "./useAssetUrl";
import { useItemDrag } from "./useItemDrag";
import { showableAddress } from "./webAddress";
import "./media.css";

type List = "images" | "webVideos";
type FrameProps = { raw: LooseItem; session: BoardSession; zoom: number };

function useFrameEdits<L extends List>(session: BoardSession, list: L, id: string) {
  const patch = (fields: Partial<ItemOf<L>>) => session.engine.commit(patchItem(session.engine.doc, list, id, fields));
  const remove = () => session.engine.commit(removeItems(session.engine.doc, list, new Set([id])));
  return { patch, remove };
}

function RemoveButton({ label, onRemove }: { label: string; onRemove: () => void }) {
  return (
    <button type="button" className="media-remove" aria-label={label} title={label} onClick={onRemove}>
      <Trash2 size={14} aria-hidden />
    </button>
  );
}

function Picture({ raw, session, zoom }: FrameProps) {
  const item = useMemo(() => readImage(raw), [raw]);
  const shown = useAssetUrl(item.asset);
  const { patch, remove } = useFrameEdits(session, "images", item.id);
  const drag = useItemDrag(session, zoom);
  const label = item.label || t.pictureLabel;
  return (
    <figure
      className="media-picture"
      aria-label={label}
      data-testid="media-picture"
      style={{ left: item.x, top: item.y, width: item.width, height: item.height }}
      {...drag((dx, dy) => patch({ x: Math.round(item.x + dx), y: Math.round(item.y + dy) }))}
    >
      {shown.state === "ready" ? (
        <img src={shown.url} alt={label} draggable={false} />
      ) : (
        <div className="media-status" role="status">{shown.state === "loading" ? t.loadingPicture : t.pictureFailed}</div>
      )}
      <RemoveButton label={t.removePicture} onRemove={remove} />
      <div className="media-resize" aria-hidden title={t.resize} {...drag((dx) => patch(resizedImage(item, dx)))} />
    </figure>
  );
}

function VideoBody({ raw }: { raw: LooseItem }) {
  const item = readWebVideo(raw);
  const shown = useAssetUrl(item.asset);
  if (shown.state === "ready") return <video src={shown.url} controls preload="metadata" aria-label={item.title} />;
  return <div className="media-status" role="status">{shown.state === "loading" ? t.loadingPicture : t.videoFailed}</div>;
}

function WebBody({ src, title }: { src: unknown; title: string }) {
  // Checked again when shown: a restored or migrated lesson may hold any address.
  const address = showableAddress(src);
  if (!address) return <div className="media-status media-refused" role="status">{t.webRefused}</div>;
  return (
    <iframe
      src={address}
      title={title}
      sandbox="allow-scripts allow-same-origin"
      referrerPolicy="no-referrer"
      loading="lazy"
    />
  );
}

function WebVideoFrame({ raw, session, zoom }: FrameProps) {
  const item = useMemo(() => readWebVideo(raw), [raw]);
  const { patch, remove } = useFrameEdits(session, "webVideos", item.id);
  const drag = useItemDrag(session, zoom);
  const title = (item.kind === "video" ? t.videoPrefix : t.webPrefix) + item.title;
  return (
    <section
      className="media-frame"
      aria-label={title}
      data-kind={item.kind}
      data-draw-through={item.drawThrough || undefined}
      style={{ left: item.x, top: item.y, width: item.width, height: item.height }}
      onPointerDown={(e) => e.stopPropagation()}
    >
      <header className="media-head" {...drag((dx, dy) => patch({ x: Math.round(item.x + dx), y: Math.round(item.y + dy) }))}>
        <span className="media-title">{title}</span>
        <button type="button" className="media-through" aria-pressed={item.drawThrough} onClick={() => patch({ drawThrough: !item.drawThrough })}>
          {item.drawThrough ? t.drawingThrough : t.drawThrough}
        </button>
        <RemoveButton label={t.removeFrame} onRemove={remove} />
      </header>
      <div className="media-body">{item.kind === "video" ? <VideoBody raw={raw} /> : <WebBody src={item.src} title={title} />}</div>
      <div className="media-resize" aria-hidden title={t.resize} {...drag((dx, dy) => patch(resizedFrame(item, dx, dy)))} />
    </section>
  );
}

export function MediaWidgets({ session, board, zoom }: WidgetLayerProps) {
  return (
    <>
      {board.images.map((raw) => <Picture key={raw.id} raw={raw} session={session} zoom={zoom} />)}
      {board.webVideos.map((raw) => <WebVideoFrame key={raw.id} raw={raw} session={session} zoom={zoom} />)}
    </>
  );
}
