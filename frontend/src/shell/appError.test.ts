import { describe, expect, it } from "vitest";
import { AppError, DEFAULT_MESSAGES, messageOf, toAppError } from "./appError";

const IO = { code: "E_IO", message: DEFAULT_MESSAGES.E_IO, retryable: true, detail: {} };

describe("toAppError", () => {
  it("passes an AppError through unchanged", () => {
    const error = new AppError("E_FULL", "đầy", false, { page: 2 });
    expect(toAppError(error)).toBe(error);
  });

  it.each([
    ["core object, retry flag absent, retryable code", { code: "E_BUSY", message: "bận" },
      { code: "E_BUSY", message: "bận", retryable: true, detail: {} }],
    ["core object, retry flag absent, fixed code", { code: "E_INPUT", message: "sai" },
      { code: "E_INPUT", message: "sai", retryable: false, detail: {} }],
    ["core object with its own flag and detail", { code: "E_IO", message: "x", retryable: false, detail: { hasPrev: true } },
      { code: "E_IO", message: "x", retryable: false, detail: { hasPrev: true } }],
    ["JSON text of a core error", '{"code":"E_NOT_FOUND","message":"","retryable":false}',
      { code: "E_NOT_FOUND", message: "", retryable: false, detail: {} }],
    ["unknown code", { code: "E_WHAT", message: "?" }, IO],
    ["message not a string", { code: "E_INPUT", message: 3 }, IO],
    ["JSON text of the wrong shape", '{"error":"x"}', IO],
    ["broken JSON text", '{"code":"E_INPUT",', IO],
    ["text not starting with a brace", ' {"code":"E_INPUT","message":"m"}', IO],
    ["plain decoding text", "lesson_open: missing key id", IO],
    ["Error instance", new TypeError("Failed to fetch"), IO],
    ["null", null, IO],
  ])("%s", (_name, failure, expected) => {
    const error = toAppError(failure);
    expect(error).toBeInstanceOf(AppError);
    expect(error.name).toBe("AppError");
    expect({ code: error.code, message: error.message, retryable: error.retryable, detail: error.detail }).toEqual(expected);
  });
});

describe("messageOf", () => {
  it("shows the error's own message, or the code's table text when it is blank", () => {
    expect(messageOf(new AppError("E_FULL", "Đĩa đầy rồi"))).toBe("Đĩa đầy rồi");
    expect(messageOf(new AppError("E_TOKEN", "  \n"))).toBe("Quyền truy cập tệp đã hết hạn. Hãy chọn lại tệp.");
  });
});
