// The feedback dialog's rules and texts: the length check, the plain-text copy, the queue's
// resend report, and the drafts other screens open it with.

import { AppError } from "../shell/appError";
import type { CrashSummary, FeedbackRetryResult, FeedbackSubmitInput, FeedbackSubmitResult } from "../shell/commandTypes";
import type { Services } from "../shell/services";

/** The interface's own version, shown when no check result is known and sent with feedback. */
export const APP_VERSION = "2.0.0-beta.2";

export const MIN_CHARS = 10;
export const MAX_CHARS = 5000;

export type Category = FeedbackSubmitInput["category"];

export const CATEGORIES: ReadonlyArray<[Category, string]> = [
  ["bug", "Báo lỗi"],
  ["suggestion", "Đề xuất"],
  ["ux", "Trải nghiệm"],
  ["other", "Khác"],
];

export const categoryLabel = (category: string) => CATEGORIES.find(([id]) => id === category)?.[1] ?? category;

export const FEEDBACK = {
  title: "Gửi góp ý & Báo lỗi (Beta)",
  message: "Nội dung góp ý",
  placeholder: "Kể cho đội Tavella điều bạn gặp hoặc mong muốn…",
  enough: "Nội dung đã đủ điều kiện gửi.",
  diagnostics:
    "Kèm thông tin chẩn đoán: phiên bản giao diện, hệ điều hành và 20 dòng nhật ký gần nhất. Địa chỉ e-mail, số điện thoại, khoá API và đường dẫn trên máy được che. Một mã thiết bị ẩn danh luôn được gửi và bị xoá khi xoá dữ liệu mức 2. Không gửi nội dung sổ hay danh sách học sinh.",
  send: "Gửi phản hồi",
  sending: "Đang gửi…",
  copy: "Sao chép nội dung",
  copied: "Đã sao chép nội dung phản hồi vào bộ nhớ tạm.",
  noClipboard: "Không thể truy cập bộ nhớ tạm trên thiết bị này.",
  retryAll: "Gửi lại tất cả",
  clearQueue: "Xoá hàng đợi",
  queueCleared: "Đã xoá hàng đợi phản hồi cục bộ.",
  stars: "Đánh giá sao",
} as const;

/** What another screen opens the dialog with (the crash notice, the rating prompt). */
export interface FeedbackDraft {
  category: Category;
  rating: number | null;
  message: string;
}

/** Opens the feedback dialog, with a draft when given. */
export function openFeedback(services: Services, draft: FeedbackDraft | null = null): void {
  services.app.getState().set({ modal: "feedback", feedbackDraft: draft });
}

/** The line under the message area. */
export function counterLine(message: string): string {
  const length = message.trim().length;
  return length < MIN_CHARS ? `Cần thêm ít nhất ${MIN_CHARS - length} ký tự để gửi.` : FEEDBACK.enough;
}

export function canSend(message: string): boolean {
  const length = message.trim().length;
  return length >= MIN_CHARS && length <= MAX_CHARS;
}

/** The checks made before sending; the core makes them again. */
export function validate(message: string, rating: number | null): AppError | null {
  const length = message.trim().length;
  if (length < MIN_CHARS) return new AppError("E_INPUT", `Nội dung góp ý cần ít nhất ${MIN_CHARS} ký tự.`);
  if (length > MAX_CHARS) return new AppError("E_INPUT", `Nội dung góp ý tối đa ${MAX_CHARS} ký tự.`);
  if (rating !== null && !(Number.isInteger(rating) && rating >= 1 && rating <= 5))
    return new AppError("E_INPUT", "Đánh giá sao phải từ 1 đến 5.");
  return null;
}

/** "[INFO]" for queued feedback, "[OK]" for sent, then the message and the receipt id. */
export function resultLine(result: FeedbackSubmitResult): string {
  const id = result.feedbackId ? ` (Mã tiếp nhận: ${result.feedbackId})` : "";
  return `${result.queued ? "[INFO]" : "[OK]"} ${result.message}${id}`;
}

export function copyText(input: { category: Category; rating: number | null; screen: string; message: string }): string {
  const lines = [`[Tavella v${APP_VERSION}] Phản hồi: ${categoryLabel(input.category)}`];
  if (input.rating !== null) lines.push(`Đánh giá: ${input.rating}/5`);
  lines.push(`Màn hình: ${input.screen}`, "", input.message);
  return lines.join("\n");
}

/** The report of "Gửi lại tất cả": all sent, some sent, or the first error. */
export function retryReport(result: FeedbackRetryResult): { ok: boolean; text: string } {
  if (result.remaining === 0 && result.sent > 0) return { ok: true, text: `Đã gửi thành công ${result.sent} phản hồi đang chờ.` };
  if (result.sent > 0) return { ok: true, text: `Đã gửi ${result.sent} phản hồi, còn ${result.remaining} mục chờ mạng.` };
  return { ok: false, text: result.errors[0] ?? `Còn ${result.remaining} mục chờ mạng.` };
}

/** The bug report the crash notice of Settings opens. */
export function crashDraft(crash: CrashSummary): FeedbackDraft {
  return {
    category: "bug",
    rating: null,
    message: `Báo sự cố tự động (${crash.source}, v${crash.appVersion}): ${crash.message}`,
  };
}
