import { describe, expect, it } from "vitest";
import { canSend, copyText, counterLine, retryReport, validate } from "./feedback";
import { providerChange } from "./settingsLines";

describe("the feedback form's rules", () => {
  it("asks for the missing characters until 10 trimmed ones, and sends 10 to 5000", () => {
    expect(counterLine("  123456789  ")).toBe("Cần thêm ít nhất 1 ký tự để gửi.");
    expect(canSend("  123456789  ")).toBe(false);
    expect(counterLine("1234567890")).toBe("Nội dung đã đủ điều kiện gửi.");
    expect(canSend("1234567890")).toBe(true);
    expect(canSend("x".repeat(5001))).toBe(false);
    expect(validate("1234567890", 6)?.message).toBe("Đánh giá sao phải từ 1 đến 5.");
    expect(validate("short", null)?.message).toBe("Nội dung góp ý cần ít nhất 10 ký tự.");
  });

  it("reports a resend as all sent, some sent, or the first error", () => {
    expect(retryReport({ sent: 2, remaining: 0, errors: [] })).toEqual({ ok: true, text: "Đã gửi thành công 2 phản hồi đang chờ." });
    expect(retryReport({ sent: 1, remaining: 2, errors: ["a", "b"] })).toEqual({ ok: true, text: "Đã gửi 1 phản hồi, còn 2 mục chờ mạng." });
    expect(retryReport({ sent: 0, remaining: 1, errors: ["Không có kết nối mạng."] })).toEqual({ ok: false, text: "Không có kết nối mạng." });
  });

  it("copies a plain-text draft, with the rating only when given", () => {
    expect(copyText({ category: "ux", rating: 4, screen: "home", message: "Rất tốt" })).toBe(
      "[Tavella v2.0.0-beta.2] Phản hồi: Trải nghiệm\nĐánh giá: 4/5\nMàn hình: home\n\nRất tốt",
    );
    expect(copyText({ category: "bug", rating: null, screen: "board", message: "Lỗi" })).toBe(
      "[Tavella v2.0.0-beta.2] Phản hồi: Báo lỗi\nMàn hình: board\n\nLỗi",
    );
  });
});

describe("provider changes", () => {
  const cases: Array<[string, Parameters<typeof providerChange>, ReturnType<typeof providerChange>]> = [
    ["gemini → openai", [{ aiProvider: "gemini", showAdvancedAiCli: false }, { provider: "openai" }], { settings: { aiProvider: "openai" }, consentOff: true }],
    ["same provider", [{ aiProvider: "gemini", showAdvancedAiCli: false }, { provider: "gemini" }], { settings: { aiProvider: "gemini" }, consentOff: false }],
    [
      "advanced off with a CLI provider",
      [{ aiProvider: "codex_cli", showAdvancedAiCli: true }, { showAdvanced: false }],
      { settings: { showAdvancedAiCli: false, aiProvider: "gemini" }, consentOff: true },
    ],
    ["advanced off with a key provider", [{ aiProvider: "openai", showAdvancedAiCli: true }, { showAdvanced: false }], { settings: { showAdvancedAiCli: false }, consentOff: false }],
  ];
  it.each(cases)("%s", (_, args, expected) => expect(providerChange(...args)).toEqual(expected));
});
