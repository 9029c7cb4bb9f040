// Recognised writing on exported pages: text in its face, formulas in their plain form set in
// italic serif; formulas also searchable by their TeX, and every item an entry of the study sheet.
import type { PageSurface } from "../board/surface";
import type { BoardPage } from "../doc/types";
import type { KindPainter } from "../export/painters";
import { exportTexts } from "../export/texts";
import type { BeautifiedItem } from "./beautify";
import { plainToTex, texToPlain } from "./tex";

const FAMILY: Record<string, string> = {
  print: '"Tavella Sans", sans-serif',
  patrick: '"Patrick Hand", cursive',
  pangolin: '"Pangolin", cursive',
};

const itemsOf = (board: BoardPage) => board.beautifiedItems as unknown as BeautifiedItem[];
const plainOf = (item: BeautifiedItem) => (item.isFormula ? texToPlain(item.latex ?? item.text) : item.text);

function paintItem(g: PageSurface, item: BeautifiedItem): void {
  g.save();
  g.beginPath();
  g.rect(item.x, item.y, item.width, item.height);
  g.clip();
  g.fillStyle = item.color;
  g.textAlign = "left";
  g.font = item.isFormula ? `italic ${item.fontSize}px "Tavella Serif", serif` : `${item.fontSize}px ${FAMILY[item.fontStyle] ?? FAMILY.print}`;
  plainOf(item)
    .split("\n")
    .forEach((line, i) => g.fillText(line, item.x, item.y + item.fontSize * (i + 1)));
  g.restore();
}

export const recognisedPainter: KindPainter = {
  paint: (g, board) => itemsOf(board).forEach((item) => paintItem(g, item)),
  searchTexts: (board) =>
    itemsOf(board)
      .filter((item) => item.isFormula)
      .map((item) => ({ text: plainToTex(item.latex ?? item.text), x: item.x, y: item.y, fontSize: item.fontSize })),
  sheetEntries: (board) => itemsOf(board).map((item) => (item.isFormula ? exportTexts.sheetFormula + plainOf(item) : item.text)),
};
