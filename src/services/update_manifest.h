// The signed release manifest: its shape, the two signed messages (control
// members and installer artifacts, Ed25519), the trusted-origin checks on
// every URL, and the evaluation of a manifest against the running version.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"

namespace tav::update {

struct Artifact {
  std::string url;
  std::string sha256;
  std::string signature;
  std::optional<std::uint64_t> size_bytes;
};

struct Manifest {
  std::string version;
  std::optional<std::string> published_at, title, store_url, release_page_url;
  std::vector<std::string> notes;
  std::optional<std::string> min_supported_version, maintenance_banner, control_signature;
  std::map<std::string, bool> feature_flags;
  std::map<std::string, Artifact> platforms;
};

// E_CORRUPT "Manifest cập nhật không đúng định dạng JSON" for anything else.
Result<Manifest> parse_manifest(std::string_view text);

struct CheckResult {
  std::string current_version, latest_version;
  bool has_update = false, force_update = false;
  std::optional<std::string> min_supported_version, maintenance_banner;
  std::map<std::string, bool> feature_flags;
  std::string platform;
  std::string install_kind;  // "auto", "manual", "store"
  std::optional<std::string> published_at, title;
  std::vector<std::string> notes;
  std::optional<std::string> download_url;
  std::string release_page_url;
  std::optional<std::uint64_t> size_bytes;
  std::int64_t checked_at_ms = 0;
  bool verified = false;  // the control signature held; not sent to the front end
};
nlohmann::ordered_json to_json(const CheckResult& r);

// The trusted origins ("https://host/") and the page to fall back on.
struct Trust {
  std::vector<std::string> origins;
  std::string default_release_page;
};

Status validate_safe_url(std::string_view url);
Status validate_trusted_download_url(std::string_view url, const Trust& trust);
Status validate_openable_url(std::string_view url, const Trust& trust);
bool is_trusted(std::string_view url, const Trust& trust);

// 64 hex digits → 32 bytes.
std::optional<std::string> parse_hex_pubkey(std::string_view text);
std::optional<std::string> control_signing_message(const Manifest& m);
std::string artifact_signing_message(std::string_view version, std::string_view platform,
                                     const Artifact& a);
Status verify_control_signature(const Manifest& m, const std::string& key);
Status verify_artifact_signature(std::string_view version, std::string_view platform,
                                 const Artifact& a, const std::string& key);
// The artifact signature, then the digest of what was downloaded.
Status verify_downloaded_digest(std::string_view version, std::string_view platform,
                                const Artifact& a, const std::string& key,
                                std::string_view sha256_hex);

// `key` is none when the built-in key does not parse.
Result<CheckResult> evaluate_manifest(const Manifest& m, std::string_view current,
                                      std::string_view platform,
                                      const std::optional<std::string>& key, const Trust& trust,
                                      std::int64_t now_ms);

// "Tavella-<version>-update.<ext>" for an installer URL.
std::string installer_file_name(std::string_view version, std::string_view url);

}  // namespace tav::update
