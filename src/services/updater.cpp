/*
 * Runs the update flow on top of the manifest checks. The feed URL is resolved, fetched with
 * capped HTTP, parsed and evaluated against the running version. An install either streams the
 * platform's installer to a temporary file while hashing it, verifies it, renames it into updates/
 * and hands it to the opener, or it opens a trusted release page. Every network call goes through
 * get, which turns transport failures and non-2xx statuses into AppErrors. Trust comes from
 * trust_of and the key from key_of, both derived from ServiceConfig on each call.
 */
#include "services/updater.h"

#include "platform/crypto.h"
#include "platform/opener.h"
#include "services/ai_quota.h"
#include "services/semver.h"
#include "services/text.h"

namespace tav::update {
namespace {

using OJson = nlohmann::ordered_json;

// How long the opener is watched for an early failure.
constexpr std::chrono::seconds kOpenerWatch{5};

// Kept apart from from_http so that a transfer that broke midway reads as a lost connection rather
// than an unreachable server.
AppError network_lost() {
  return AppError{ErrorCode::E_NETWORK, "Đứt kết nối khi tải dữ liệu cập nhật", true, {}};
}

// An oversized body becomes a non-retryable E_TOO_LARGE, a failed body file becomes E_IO, and
// every other kind becomes a retryable E_NETWORK.
AppError from_http(const platform::HttpError& e) {
  using K = platform::HttpError::Kind;
  switch (e.kind) {
    case K::too_large:
      return AppError{ErrorCode::E_TOO_LARGE,
                      "Gói cập nhật vượt quá giới hạn dung lượng cho phép", false, {}};
    case K::file: return AppError::make(ErrorCode::E_IO, "Không ghi được gói cập nhật");
    default: return AppError{ErrorCode::E_NETWORK, "Không kết nối được máy chủ cập nhật", true, {}};
  }
}

// GET of `url` into memory or into `body_file`; the status must be 2xx.
Result<platform::HttpResponse> get(const std::string& url, platform::HttpLimits limits,
                                   const platform::TlsConfig& tls) {
  platform::HttpRequest request{.url = url};
  auto reply = platform::http_send(request, limits, tls);
  if (!reply) {
    // A transfer that had begun and then broke lost its connection midway.
    if (reply.error().kind == platform::HttpError::Kind::network &&
        reply.error().message.find("transfer closed") != std::string::npos)
      return fail(network_lost());
    return fail(from_http(reply.error()));
  }
  // A 3xx fails here too because redirects are not followed. For example, a 302 becomes E_PROVIDER
  // with 302 attached under "status".
  if (reply->status < 200 || reply->status > 299)
    return fail(AppError{ErrorCode::E_PROVIDER,
                         "Máy chủ cập nhật trả HTTP " + std::to_string(reply->status), true, {}}
                    .with_num("status", reply->status));
  return std::move(*reply);
}

platform::HttpLimits limits_for(std::uint64_t max_bytes, int timeout_s) {
  // Redirects stay off so that a request only reaches the URL that was checked.
  return platform::HttpLimits{.connect_timeout = std::chrono::seconds(6),
                              .total_timeout = std::chrono::seconds(timeout_s),
                              .max_body = max_bytes,
                              .follow_redirects = false};
}

// Yields none when the configured key does not parse. Evaluation then proceeds without a key,
// while the installer download refuses.
std::optional<std::string> key_of(const ServiceConfig& config) {
  return parse_hex_pubkey(config.update_public_key);
}

// The opener is watched for kOpenerWatch (5 s). Any outcome other than started becomes a retryable
// E_IO that carries the caller's message.
Status open_with(const ServiceConfig& config, const std::string& target, const char* message) {
  if (platform::open_with(config.opener, target, kOpenerWatch) != platform::OpenOutcome::started)
    return fail(AppError{ErrorCode::E_IO, message, true, {}});
  return {};
}

}  // namespace

OJson to_json(const InstallResult& r) {
  // Absent optionals become JSON null rather than being left out.
  return OJson{{"version", r.version},
               {"savedFileName", r.saved_file_name ? OJson(*r.saved_file_name) : OJson()},
               {"launched", r.launched},
               {"openedUrl", r.opened_url ? OJson(*r.opened_url) : OJson()},
               {"message", r.message}};
}

Trust trust_of(const ServiceConfig& config) {
  return Trust{config.update_origins, config.release_page};
}

std::string resolve_feed_url(const ServiceConfig& config) {
  std::string_view url = text::trim(config.feed_url);
  // The configured feed is used only when it is both trusted and safe. For example, an https URL
  // on an untrusted host falls back to the built-in feed.
  if (is_trusted(url, trust_of(config)) && validate_safe_url(url)) return std::string(url);
  return ServiceConfig::builtin().feed_url;
}

Result<std::string> http_get_limited(const std::string& url, std::uint64_t max_bytes,
                                     int timeout_s, const platform::TlsConfig& tls) {
  TAV_ASSIGN(auto reply, get(url, limits_for(max_bytes, timeout_s), tls));
  return std::move(reply.body);
}

Result<Manifest> fetch_manifest(const Context& ctx) {
  std::string url = resolve_feed_url(ctx.config);
  // Checked again because the built-in fallback from resolve_feed_url skips the trust test.
  TAV_TRY(validate_safe_url(url));
  TAV_ASSIGN(std::string body, http_get_limited(url, kManifestLimit, 8, ctx.tls));
  return parse_manifest(body);
}

Result<CheckResult> check_update(const Context& ctx, std::int64_t now_ms) {
  TAV_ASSIGN(Manifest m, fetch_manifest(ctx));
  return evaluate_manifest(m, ctx.current_version, ctx.platform_key, key_of(ctx.config),
                           trust_of(ctx.config), now_ms);
}

Status apply_verified_flags(IndexDb& db, const CheckResult& result, std::int64_t now_ms) {
  if (!result.verified) return {};
  // A replayed older manifest cannot switch a remote flag back.
  TAV_ASSIGN(auto highest, db.kv_get(kHighestVerifiedKey));
  if (highest) {
    // For example, a stored 1.4.0 against a latest of 1.3.9 gives a negative order and stops here.
    // An equal version passes and applies its flags again.
    auto order = semver::compare(result.latest_version, *highest);
    if (order && *order < 0) return {};
  }
  TAV_TRY(db.kv_set(kHighestVerifiedKey, result.latest_version, now_ms));
  return apply_remote_flags(db, result.feature_flags, result.min_supported_version,
                            result.maintenance_banner, now_ms);
}

Result<platform::Path> download_verified_installer(const platform::Path& data_dir,
                                                   const Manifest& m, const Context& ctx) {
  // A manifest without this platform_key yields E_UNSUPPORTED.
  auto found = m.platforms.find(ctx.platform_key);
  if (found == m.platforms.end())
    return fail(AppError{ErrorCode::E_UNSUPPORTED,
                         "Chưa có gói cài đặt tự động cho hệ điều hành này", false, {}});
  const Artifact& art = found->second;
  auto key = key_of(ctx.config);
  if (!key)
    return fail(AppError{ErrorCode::E_CORRUPT, "Khoá công khai cập nhật không hợp lệ", false, {}});
  // Origin and signature are both checked before any byte is fetched, so a rejected artifact is
  // never downloaded.
  TAV_TRY(validate_trusted_download_url(art.url, trust_of(ctx.config)));
  TAV_TRY(verify_artifact_signature(m.version, ctx.platform_key, art, *key));

  platform::Path dir = data_dir / "updates";
  TAV_TRY(platform::fs().create_dirs(dir));
  // The download lands at a separate temporary path, so a partial file never carries the final
  // name.
  platform::Path target = dir / installer_file_name(m.version, art.url);
  platform::Path temp = platform::temp_path_for(target);
  platform::Sha256 hash;
  auto limits = limits_for(kInstallerLimit, 120);
  limits.body_file = temp;
  // Each body piece is hashed as it arrives, so the digest covers the transfer without the file
  // being read back.
  limits.on_body = [&](std::string_view piece) { hash.update(piece); };
  // An immediately invoked lambda gathers every failing step, so the single branch below can
  // delete the temporary file.
  auto checked = [&]() -> Status {
    TAV_TRY(get(std::string(text::trim(art.url)), limits, ctx.tls));
    // hash.hex() is read only after the transfer has finished, when every piece has passed through
    // on_body.
    TAV_TRY(verify_downloaded_digest(m.version, ctx.platform_key, art, *key, hash.hex()));
    // Flushed before it takes its name, as every file the core writes.
    TAV_ASSIGN(auto file, platform::open_file(temp, platform::OpenMode::append));
    TAV_TRY(platform::fs().sync(file.fd()));
    TAV_TRY(file.close());
    // Renaming last means target exists only once it is verified and flushed. Syncing the
    // directory makes the rename itself durable.
    TAV_TRY(platform::fs().rename(temp, target));
    platform::sync_dir(dir);
    return {};
  }();
  if (!checked) {
    (void)platform::fs().remove_file(temp);
    return fail(std::move(checked.error()));
  }
  return target;
}

Status launch_installer(const platform::Path& path, const ServiceConfig& config) {
  return open_with(config, path.string(), "Không mở được gói cài đặt Tavella");
}

Status open_external_url(std::string_view url, const ServiceConfig& config) {
  TAV_TRY(validate_safe_url(url));
  return open_with(config, std::string(text::trim(url)), "Không mở được trình duyệt");
}

Result<InstallResult> install_update(const platform::Path& data_dir, const Context& ctx) {
  TAV_ASSIGN(Manifest m, fetch_manifest(ctx));
  TAV_ASSIGN(auto order, semver::compare(m.version, ctx.current_version));
  std::string version = semver::clean(m.version);
  // A manifest no newer than the running one, including an equal version (order 0), installs
  // nothing.
  if (order <= 0)
    return InstallResult{version, std::nullopt, false, std::nullopt,
                         "Bạn đang dùng phiên bản Tavella mới nhất."};
  // If launching fails, the call fails, but the verified file stays in updates/.
  if (m.platforms.contains(ctx.platform_key)) {
    TAV_ASSIGN(platform::Path path, download_verified_installer(data_dir, m, ctx));
    TAV_TRY(launch_installer(path, ctx.config));
    return InstallResult{version, path.filename().string(), true, std::nullopt,
                         "Đã xác minh chữ ký số và mở bộ cài đặt — hãy đóng Tavella nếu bộ cài "
                         "yêu cầu."};
  }
  // store_url is preferred over release_page_url, and either one is used only when trusted.
  // Otherwise the configured release page is opened.
  std::optional<std::string> page = m.store_url ? m.store_url : m.release_page_url;
  std::string target = page && is_trusted(*page, trust_of(ctx.config))
                           ? std::string(text::trim(*page))
                           : ctx.config.release_page;
  (void)open_external_url(target, ctx.config);
  return InstallResult{version, std::nullopt, false, target,
                       "Đã mở trang phát hành chính thức để tải phiên bản mới."};
}

Status open_url(std::string_view url, const ServiceConfig& config) {
  // Trust is checked first, and open_external_url then checks that the URL is safe.
  TAV_TRY(validate_openable_url(url, trust_of(config)));
  return open_external_url(url, config);
}

}  // namespace tav::update
