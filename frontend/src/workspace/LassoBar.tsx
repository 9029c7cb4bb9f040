// The action bar over a lasso selection: its count and the four selection commands.
import type { WidgetLayerProps } from "../board/widgets";
import { useBoard } from "../board/useBoard";
import { useT } from "../shell/hooks";
import { Control } from "./Control";
import { lassoBarPosition } from "./placement";

export function LassoBar({ session }: WidgetLayerProps) {
  const { snapshot } = useBoard(session);
  const t = useT();
  const box = snapshot.selectionBox;
  if (snapshot.selectionCount === 0 || !box) return null;
  const { x, y } = lassoBarPosition(box);
  return (
    <div className="lasso-bar" role="toolbar" aria-label={t("board.lassoAria")} style={{ left: x, top: y }} onPointerDown={(e) => e.stopPropagation()}>
      <span data-testid="selection-count">{`${snapshot.selectionCount} ${t("board.itemsUnit")}`}</span>
      <Control action="command:beautify" label={t("board.beautify")} />
      <Control action="command:latex" label={t("board.latex")} />
      <Control action="command:ask-ai" label={t("board.askAi")} />
      <Control action="command:delete-sel" label={t("board.delete")} />
    </div>
  );
}
