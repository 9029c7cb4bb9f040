// The lucide icon of each board tool, shown beside its name on the ribbon.
import {
  DraftingCompass,
  Eraser,
  Hand,
  Highlighter,
  Lasso,
  Laser,
  MousePointer2,
  Pen,
  Shapes,
  Signature,
  Type,
  type LucideIcon,
} from "lucide-react";
import type { ToolId } from "../board/tools";

export const TOOL_ICONS: Record<ToolId, LucideIcon> = {
  select: MousePointer2,
  pen: Pen,
  "smart-pen": Signature,
  highlighter: Highlighter,
  eraser: Eraser,
  lasso: Lasso,
  shape: Shapes,
  text: Type,
  laser: Laser,
  pan: Hand,
  geometry: DraftingCompass,
};
