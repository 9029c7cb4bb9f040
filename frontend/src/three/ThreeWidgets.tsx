// The 3D frames of the current board, in the board's widget layer.
import type { WidgetLayerProps } from "../board/widgets";
import { ThreeFrame } from "./ThreeFrame";
import "./three.css";

export function ThreeWidgets({ session, board, zoom }: WidgetLayerProps) {
  return <>{board.threeDItems.map((raw) => <ThreeFrame key={raw.id} raw={raw} session={session} zoom={zoom} />)}</>;
}
