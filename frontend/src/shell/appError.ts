// The interface's one error type and the conversion of any failure into it.

export const ERROR_CODES = [
  "E_INPUT", "E_ID", "E_NOT_FOUND", "E_CORRUPT", "E_VERSION", "E_TOO_LARGE", "E_IO", "E_FULL",
  "E_BUSY", "E_TOKEN", "E_CONSENT", "E_NO_KEY", "E_SECRET_STORE", "E_UNSUPPORTED",
  "E_LANG_UNAVAILABLE", "E_NETWORK", "E_TIMEOUT", "E_PROVIDER", "E_QUOTA",
] as const;

export type ErrorCode = (typeof ERROR_CODES)[number];

const RETRYABLE_BY_DEFAULT: ReadonlySet<ErrorCode> = new Set<ErrorCode>([
  "E_IO", "E_BUSY", "E_NETWORK", "E_TIMEOUT", "E_PROVIDER", "E_FULL",
]);

/** Shown in every locale when the error carries no message of its own. */
export const DEFAULT_MESSAGES: Record<ErrorCode, string> = {
  E_INPUT: "Dữ liệu nhập chưa hợp lệ.",
  E_ID: "Mã sổ không hợp lệ.",
  E_NOT_FOUND: "Không tìm thấy mục cần mở.",
  E_CORRUPT: "Tệp sổ bị hỏng. Có thể khôi phục bản lưu trước.",
  E_VERSION: "Sổ được tạo bởi phiên bản Tavella mới hơn. Hãy cập nhật ứng dụng.",
  E_TOO_LARGE: "Tệp quá lớn.",
  E_IO: "Không đọc hoặc ghi được tệp. Hãy thử lại.",
  E_FULL: "Ổ đĩa đã đầy. Sổ chưa được lưu.",
  E_BUSY: "Ứng dụng đang bận. Hãy thử lại sau giây lát.",
  E_TOKEN: "Quyền truy cập tệp đã hết hạn. Hãy chọn lại tệp.",
  E_CONSENT: "Bạn chưa bật đồng ý gửi dữ liệu lên AI đám mây.",
  E_NO_KEY: "Chưa có khoá API. Hãy nhập khoá trong Cài đặt.",
  E_SECRET_STORE: "Không truy cập được kho khoá của hệ điều hành.",
  E_UNSUPPORTED: "Máy này chưa hỗ trợ tính năng này.",
  E_LANG_UNAVAILABLE:
    "Máy chưa cài gói nhận dạng tiếng Việt. Hãy cài gói vi-VN trong Cài đặt Windows.",
  E_NETWORK: "Không kết nối được mạng.",
  E_TIMEOUT: "Yêu cầu quá thời gian chờ.",
  E_PROVIDER: "Nhà cung cấp AI báo lỗi.",
  E_QUOTA: "Đã dùng hết lượt AI được phép cho hôm nay.",
};

export type ErrorDetail = Record<string, unknown>;

export class AppError extends Error {
  override readonly name = "AppError";
  readonly code: ErrorCode;
  readonly retryable: boolean;
  readonly detail: ErrorDetail;

  constructor(code: ErrorCode, message: string, retryable?: boolean, detail: ErrorDetail = {}) {
    super(message);
    this.code = code;
    this.retryable = retryable ?? RETRYABLE_BY_DEFAULT.has(code);
    this.detail = detail;
  }
}

export function isErrorCode(value: unknown): value is ErrorCode {
  return typeof value === "string" && (ERROR_CODES as readonly string[]).includes(value);
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function fromShape(value: unknown): AppError | null {
  if (!isRecord(value) || !isErrorCode(value.code) || typeof value.message !== "string") return null;
  const retryable = typeof value.retryable === "boolean" ? value.retryable : undefined;
  const detail = isRecord(value.detail) ? value.detail : {};
  return new AppError(value.code, value.message, retryable, detail);
}

function fromJsonText(text: string): AppError | null {
  if (!text.startsWith("{")) return null;
  try {
    return fromShape(JSON.parse(text));
  } catch {
    return null;
  }
}

/** Turns anything thrown or rejected into an AppError; unknown shapes become E_IO. */
export function toAppError(failure: unknown): AppError {
  if (failure instanceof AppError) return failure;
  const converted = typeof failure === "string" ? fromJsonText(failure) : fromShape(failure);
  return converted ?? new AppError("E_IO", DEFAULT_MESSAGES.E_IO);
}

/** The text to show: the error's own message unless blank, else the table text of its code. */
export function messageOf(error: AppError): string {
  return error.message.trim() !== "" ? error.message : DEFAULT_MESSAGES[error.code];
}
