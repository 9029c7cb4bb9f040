// The Settings dialog's status lines, built from what the core answers.

import type { AiQuotaStatus, CliStatus, HandwritingCapabilities, KeyStatus, TelemetryStatus } from "../shell/commandTypes";
import type { Settings } from "../shell/settings";

export const CHECKING = "Đang kiểm tra…";

export const AI_TEXTS = {
  heading: "AI (khoá API của bạn — BYOK)",
  consent:
    "Tôi đồng ý gửi vùng nét đã khoanh và câu hỏi tới nhà cung cấp AI đã chọn. Khi tắt, app không gửi gì lên mạng.",
  provider: "Nhà cung cấp",
  keyGroup: "Khoá API (Khuyến nghị)",
  cliGroup: "Nâng cao — Gói CLI trên máy",
  noKey: "Chưa có khoá cho nhà cung cấp này.",
  keyField: "Dán khoá API",
  saveKey: "Lưu khoá",
  deleteKey: "Xoá khoá",
  keySaved: "Đã lưu khoá vào kho khoá của hệ điều hành.",
  cliHint:
    "App gọi lệnh CLI đã đăng nhập trên máy này ở chế độ chỉ trả lời bằng chữ (mọi công cụ đọc tệp và chạy lệnh đều bị khoá). Câu hỏi kèm ảnh vùng chọn vẫn cần khoá Gemini hoặc OpenAI.",
  cliMissing: "Cài lệnh rồi đăng nhập trong Terminal, sau đó mở lại Cài đặt.",
  advancedHeading: "Nâng cao (Người dùng kỹ thuật — dùng CLI AI đã đăng nhập)",
  advancedToggle: "Hiện 3 lựa chọn gói CLI (Claude Code, Codex, Antigravity) trong danh sách Nhà cung cấp",
  advancedTerms:
    "Gói CLI dùng tài khoản và điều khoản của chính nhà cung cấp đó; hãy chắc rằng gói của bạn cho phép dùng theo cách này.",
  quotaChecking: "Đang kiểm tra hạn mức AI…",
  paused: "Tính năng AI đang tạm dừng từ cấu hình hệ thống (kill-switch bảo trì).",
} as const;

export const PRIVACY_TEXTS = {
  heading: "Quyền riêng tư & chẩn đoán lỗi",
  usage:
    "Ghi lại ẩn danh một vài sự kiện sử dụng cơ bản (mở app, xuất PDF…), không bao giờ ghi tên sổ, nét vẽ, học sinh hay khoá API; tự xoá sau 14 ngày.",
  checking: "Đang kiểm tra trạng thái đo lường…",
  sendCrash: "Gửi báo cáo sự cố",
  clearCrash: "Xoá dấu vết sự cố",
} as const;

export type Provider = Settings["aiProvider"];

export const KEY_PROVIDERS: ReadonlyArray<[Provider, string]> = [
  ["gemini", "Google Gemini (khoá API)"],
  ["openai", "OpenAI (khoá API)"],
];

export const CLI_PROVIDERS: ReadonlyArray<[Provider, string]> = [
  ["claude_cli", "Gói Claude (Claude Code)"],
  ["codex_cli", "Gói ChatGPT (Codex)"],
  ["agy_cli", "Gói Google (Antigravity)"],
];

export function isCliProvider(provider: Provider): boolean {
  return CLI_PROVIDERS.some(([id]) => id === provider);
}

/** The command-line providers are offered where a real core answers, when asked for or in use. */
export function showsCliProviders(realCore: boolean, settings: Pick<Settings, "aiProvider" | "showAdvancedAiCli">): boolean {
  return realCore && (settings.showAdvancedAiCli || isCliProvider(settings.aiProvider));
}

/**
 * The settings to store when the teacher picks a provider, or turns the advanced option off:
 * consent always goes off with a provider change, so that it is given for the provider in use.
 */
export function providerChange(
  current: Pick<Settings, "aiProvider" | "showAdvancedAiCli">,
  change: { provider: Provider } | { showAdvanced: boolean },
): { settings: Partial<Settings>; consentOff: boolean } {
  if ("provider" in change) {
    return { settings: { aiProvider: change.provider }, consentOff: change.provider !== current.aiProvider };
  }
  if (!change.showAdvanced && isCliProvider(current.aiProvider))
    return { settings: { showAdvancedAiCli: false, aiProvider: "gemini" }, consentOff: true };
  return { settings: { showAdvancedAiCli: change.showAdvanced }, consentOff: false };
}

export function recognitionLine(caps: HandwritingCapabilities | null): string {
  if (!caps) return CHECKING;
  const vietnamese = caps.supportsVietnameseLocal ? " — có tiếng Việt" : " — chưa có gói tiếng Việt trên máy này";
  return `Nhận dạng chữ trên máy: ${caps.localEngine}${vietnamese}`;
}

export function keyLine(status: KeyStatus | null, realCore: boolean): string {
  if (!status) return CHECKING;
  if (!status.present) return AI_TEXTS.noKey;
  const where = realCore ? "Keychain / Credential Manager" : "bộ nhớ phiên";
  return `Đã lưu khoá ${status.masked ?? ""} trong ${where}.`;
}

/** "[OK]" for a tool that is installed, not logged out and not on an API-key plan, else "[!]". */
export function cliLine(tool: CliStatus): string {
  const ok = tool.installed && tool.loggedIn !== false && tool.plan !== "API key";
  const plan = tool.plan !== null && tool.plan !== "API key" ? ` (gói ${tool.plan})` : "";
  return `${ok ? "[OK]" : "[!]"} ${tool.label}: ${tool.detail}${plan}`;
}

export function quotaLine(quota: AiQuotaStatus | null): string {
  if (!quota) return AI_TEXTS.quotaChecking;
  if (!quota.aiEnabled) return AI_TEXTS.paused;
  return `Hạn mức AI hôm nay: ${quota.usedToday}/${quota.dailyLimit} lượt (trần ${quota.rpmLimit} lượt/phút để chống vượt chi phí).`;
}

export function telemetryLine(status: TelemetryStatus | null): string {
  if (!status) return PRIVACY_TEXTS.checking;
  return `Đo lường cục bộ: ${status.enabled ? "Đang bật" : "Đã tắt"} · Hàng đợi: ${status.queuedCount} sự kiện · Không gắn SDK theo dõi bên thứ 3.`;
}

export function crashLine(status: TelemetryStatus | null): string | null {
  const crash = status?.lastCrash;
  return crash ? `Phát hiện sự cố gần nhất (${crash.source}): ${crash.message}` : null;
}
