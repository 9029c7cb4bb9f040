// The update check and install of the bell's popover and the forced-update dialog, and their texts.

import type { UpdateCheckResult, UpdateInstallResult } from "../shell/commandTypes";
import type { Services } from "../shell/services";
import { APP_VERSION } from "./feedback";

export const UPDATE = {
  popover: "Thông báo & Cập nhật",
  check: "Kiểm tra bản mới",
  checking: "Đang kiểm tra…",
  verifiedAuto: "Đã xác thực chữ ký số Ed25519 & mã băm SHA-256",
  verifiedPage: "Mở trang phát hành chính thức kèm mã kiểm tra SHA-256",
  store: "Mở App Store để cập nhật",
  page: "Mở trang tải bản mới",
  installing: "Đang tải và xác minh bộ cài…",
  latest: "Đang dùng phiên bản mới nhất",
  forcedTitle: "Cần cập nhật Tavella để tiếp tục",
  dataSafe: "Dữ liệu sổ trên máy của bạn vẫn an toàn.",
  forcedBackup: "Sao lưu dữ liệu (.tavellabackup)",
  backingUp: "Đang sao lưu…",
  downloading: "Đang tải bản cập nhật…",
  fallback:
    "Chưa cài tự động được. Bạn có thể tải bản mới từ trang phát hành chính thức, hoặc sao lưu dữ liệu trước rồi thử lại.",
  openRelease: "Mở trang phát hành",
  pageOpened: "Đã mở trang phát hành chính thức của Tavella.",
} as const;

/** The release notes of this version, shown when a check result brings none. */
export const BUILT_IN_NOTES = [
  "Sao lưu cả thư viện vào một tệp .tavellabackup và khôi phục lại trên máy khác.",
  "Xoá dữ liệu hai mức, có kiểm tra lại sau khi xoá.",
  "Gửi góp ý ngay trong app; góp ý gửi lúc mất mạng được giữ lại để gửi sau.",
  "Cập nhật được xác thực bằng chữ ký số trước khi cài.",
  "Trang Cài đặt gom giao diện, AI, quyền riêng tư và dữ liệu vào một chỗ.",
];

export const newVersionLabel = (latest: string) => `Bản mới v${latest}`;

/** "· 12.3 MB" for a known size. */
export function sizeText(bytes: number | null): string {
  return bytes === null ? "" : `· ${(bytes / 1_000_000).toFixed(1)} MB`;
}

export function latestLine(info: UpdateCheckResult | null): string {
  if (!info?.checkedAtMs) return UPDATE.latest;
  const at = new Date(info.checkedAtMs);
  const two = (n: number) => String(n).padStart(2, "0");
  return `${UPDATE.latest} · Kiểm tra lúc ${two(at.getHours())}:${two(at.getMinutes())}`;
}

export function currentVersion(info: UpdateCheckResult | null): string {
  return info?.currentVersion ?? APP_VERSION;
}

/** Up to `limit` notes of the result, or the built-in ones. */
export function notesOf(info: UpdateCheckResult | null, limit = BUILT_IN_NOTES.length): string[] {
  const notes = info && info.notes.length > 0 ? info.notes : BUILT_IN_NOTES;
  return notes.slice(0, limit);
}

/** Checks for an update, keeps the result and says what it found. */
export async function checkForUpdate(services: Services): Promise<void> {
  const app = services.app.getState();
  app.set({ updateChecking: true });
  try {
    const info = await services.client.call("update_check", { feedUrl: null });
    app.set({ updateInfo: info });
    if (info.hasUpdate) app.pushToast("info", `Đã có phiên bản mới Tavella v${info.latestVersion}.`);
    else app.pushToast("ok", `Tavella v${info.currentVersion} đang là phiên bản mới nhất.`);
  } finally {
    app.set({ updateChecking: false });
  }
}

/** Flushes the open lesson, downloads, verifies and hands over the installer; toasts its message. */
export async function installUpdate(services: Services): Promise<UpdateInstallResult> {
  const app = services.app.getState();
  await services.saves.flushOrThrow();
  app.set({ updateInstalling: true });
  try {
    const result = await services.client.call("update_install", { feedUrl: null });
    app.pushToast(result.launched ? "ok" : "info", result.message);
    return result;
  } finally {
    app.set({ updateInstalling: false });
  }
}

/** Opens the result's release page with the core's opener. */
export async function openReleasePage(services: Services, info: UpdateCheckResult): Promise<void> {
  if (info.releasePageUrl) await services.client.call("update_open_url", { url: info.releasePageUrl });
}
