// The 3D frames load their renderer (three.js) only when a board shows a 3D item, so that the
// application starts without evaluating it.
import { lazy, Suspense } from "react";
import type { WidgetLayerProps } from "../board/widgets";

const ThreeWidgets = lazy(() => import("./ThreeWidgets").then((module) => ({ default: module.ThreeWidgets })));

export function LazyThreeWidgets(props: WidgetLayerProps) {
  if (props.board.threeDItems.length === 0) return null;
  return (
    <Suspense fallback={null}>
      <ThreeWidgets {...props} />
    </Suspense>
  );
}
