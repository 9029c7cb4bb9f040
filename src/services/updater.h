// The update check and install: the manifest fetched from the built-in feed,
// evaluated, its verified remote flags carried into the index (never from a
// manifest older than one verified before), and the installer downloaded to
// updates/ while hashed, verified, and handed to the desktop's opener.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "error.h"
#include "platform/fs.h"
#include "platform/http.h"
#include "services/index_db.h"
#include "services/service_config.h"
#include "services/update_manifest.h"

namespace tav::update {

inline constexpr std::uint64_t kManifestLimit = 262'144;
inline constexpr std::uint64_t kInstallerLimit = 262'144'000;
// The highest manifest version whose control signature held, in app_kv.
inline constexpr std::string_view kHighestVerifiedKey = "update.highest_verified_version";

struct InstallResult {
  std::string version;
  std::optional<std::string> saved_file_name;
  bool launched = false;
  std::optional<std::string> opened_url;
  std::string message;
};
nlohmann::ordered_json to_json(const InstallResult& r);

// Everything the updater reaches and trusts.
struct Context {
  ServiceConfig config;
  platform::TlsConfig tls;
  std::string current_version;
  std::string platform_key;
};

Trust trust_of(const ServiceConfig& config);
std::string resolve_feed_url(const ServiceConfig& config);
// GET with a 6 s connect limit, no redirects, the body capped at max_bytes.
Result<std::string> http_get_limited(const std::string& url, std::uint64_t max_bytes,
                                     int timeout_s, const platform::TlsConfig& tls);
Result<Manifest> fetch_manifest(const Context& ctx);

// The network part of a check.
Result<CheckResult> check_update(const Context& ctx, std::int64_t now_ms);
// Under the database lock: stores the verified flags unless the manifest is
// older than one verified before. Failures are the caller's to ignore.
Status apply_verified_flags(IndexDb& db, const CheckResult& result, std::int64_t now_ms);

// Streams the installer into updates/ while hashing it, verifies the
// signature and digest, then names it; returns the final path. A failed
// check removes the temporary file.
Result<platform::Path> download_verified_installer(const platform::Path& data_dir,
                                                   const Manifest& m, const Context& ctx);
Status launch_installer(const platform::Path& path, const ServiceConfig& config);
Status open_external_url(std::string_view url, const ServiceConfig& config);
Result<InstallResult> install_update(const platform::Path& data_dir, const Context& ctx);
Status open_url(std::string_view url, const ServiceConfig& config);

}  // namespace tav::update
