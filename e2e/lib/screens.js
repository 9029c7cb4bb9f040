// Finding the app's tabs and toasts, going back to the home screen and drawing a stroke, as the
// walks do.
import { waitSaved } from "./lesson.js";

/** The tab strip's button of the tab titled `title`. */
export const tab = (page, title) => page.locator(".tab-strip").getByRole("button", { name: title, exact: true });

/** The first toast that says `text`. */
export const toast = (page, text) => page.locator(".toast").filter({ hasText: text }).first();

/** Shows the home tab and waits for its gallery. */
export async function goHome(page) {
  await tab(page, "Trang chủ").click();
  await page.getByText("Bắt đầu sổ mới").waitFor();
}

/** Draws one stroke across the board with the mouse and waits until it is saved. */
export async function drawOneStroke(page) {
  const board = await page.getByTestId("board").boundingBox();
  await page.mouse.move(board.x + 300, board.y + 300);
  await page.mouse.down();
  for (let i = 1; i <= 20; i++) await page.mouse.move(board.x + 300 + i * 10, board.y + 300 + i * 4);
  await page.mouse.up();
  await waitSaved(page);
}
