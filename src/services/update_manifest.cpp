/*
 * Parses the update manifest into a Manifest, checks its Ed25519 signatures and builds the
 * CheckResult shown to the front end. The control signature covers the version, minimum supported
 * version, maintenance banner and feature flags. Each platform artifact's signature covers the
 * version, platform and SHA-256 hash. evaluate_manifest uses the control fields only when their
 * signature verifies, and checks the download URL and artifact signature before offering an
 * automatic install. verify_downloaded_digest later compares a downloaded file's hash with the
 * signed one, and the URL checks allow only https addresses under the Trust origins.
 */
#include "services/update_manifest.h"

#include <algorithm>

#include "platform/crypto.h"
#include "services/semver.h"
#include "services/text.h"

namespace tav::update {
namespace {

using Json = nlohmann::json;
using OJson = nlohmann::ordered_json;

// Applied only to a banner that verified; the signed message covers the whole trimmed banner.
constexpr std::size_t kBannerChars = 280;

AppError corrupt(const char* message) { return AppError{ErrorCode::E_CORRUPT, message, false, {}}; }
AppError input(const char* message) { return AppError{ErrorCode::E_INPUT, message, false, {}}; }

// A member that is a string, when present; `ok` turns false for another type.
std::optional<std::string> opt_text(const Json& j, const char* key, bool& ok) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return std::nullopt;
  // The comma expression clears `ok` and yields nothing, so callers gather type errors and test
  // `ok` once; null counts as absent.
  if (!it->is_string()) return ok = false, std::nullopt;
  return it->get<std::string>();
}

// Keys are 1–64 ASCII letters, digits, '.', '_' or '-', so none can hold the ',', '=' or line
// break that delimit the signed flag list.
bool flag_key_ok(std::string_view key) {
  if (key.empty() || key.size() > 64) return false;
  return std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
  });
}

// Line breaks delimit the fields of the control message, so a field containing one could shift the
// fields after it.
bool has_line_break(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

OJson opt_json(const std::optional<std::string>& v) { return v ? OJson(*v) : OJson(); }

// The trimmed text must be valid base64url decoding to exactly 64 bytes, the Ed25519 signature
// size; each caller passes its own error texts.
Result<std::string> decode_signature(std::string_view text, const char* bad_form,
                                     const char* bad_length) {
  auto raw = platform::base64url_decode(text::trim(text));
  if (!raw) return fail(corrupt(bad_form));
  if (raw->size() != 64) return fail(corrupt(bad_length));
  return *raw;
}

// ASCII only; other bytes pass through unchanged.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

Result<Manifest> parse_manifest(std::string_view text) {
  Json j = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  const AppError bad = corrupt("Manifest cập nhật không đúng định dạng JSON");
  // Only a string version is required; every other member may be absent or null, but a wrong type
  // rejects the whole manifest.
  if (!j.is_object() || !j.contains("version") || !j["version"].is_string()) return fail(bad);
  bool ok = true;
  Manifest m;
  m.version = j["version"].get<std::string>();
  m.published_at = opt_text(j, "publishedAt", ok);
  m.title = opt_text(j, "title", ok);
  m.store_url = opt_text(j, "storeUrl", ok);
  m.release_page_url = opt_text(j, "releasePageUrl", ok);
  m.min_supported_version = opt_text(j, "minSupportedVersion", ok);
  m.maintenance_banner = opt_text(j, "maintenanceBanner", ok);
  m.control_signature = opt_text(j, "controlSignature", ok);
  if (auto notes = j.find("notes"); notes != j.end() && !notes->is_null()) {
    // A non-array notes only clears `ok`; a non-string note fails at once.
    ok = ok && notes->is_array();
    if (ok)
      for (const Json& n : *notes) {
        if (!n.is_string()) return fail(bad);
        m.notes.push_back(n.get<std::string>());
      }
  }
  if (auto flags = j.find("featureFlags"); flags != j.end() && !flags->is_null()) {
    if (!flags->is_object()) return fail(bad);
    for (const auto& [key, value] : flags->items()) {
      // Every flag must be a boolean, so {"beta":1} rejects the manifest.
      if (!value.is_boolean()) return fail(bad);
      m.feature_flags[key] = value.get<bool>();
    }
  }
  if (auto platforms = j.find("platforms"); platforms != j.end() && !platforms->is_null()) {
    if (!platforms->is_object()) return fail(bad);
    for (const auto& [key, a] : platforms->items()) {
      if (!a.is_object()) return fail(bad);
      Artifact art;
      // url, sha256 and signature are required strings. A wrong type also clears `ok`, and a
      // missing one fails here.
      auto url = opt_text(a, "url", ok), sha = opt_text(a, "sha256", ok),
           sig = opt_text(a, "signature", ok);
      if (!url || !sha || !sig) return fail(bad);
      art.url = *url, art.sha256 = *sha, art.signature = *sig;
      if (auto size = a.find("sizeBytes"); size != a.end() && !size->is_null()) {
        // Must be a non-negative integer: -1 or 1.5 rejects the manifest.
        if (!size->is_number_unsigned()) return fail(bad);
        art.size_bytes = size->get<std::uint64_t>();
      }
      m.platforms[key] = std::move(art);
    }
  }
  // Reports the type errors gathered through `ok` by the optional members.
  if (!ok) return fail(bad);
  return m;
}

OJson to_json(const CheckResult& r) {
  OJson flags = OJson::object();
  // Flags are empty unless the control signature verified, so featureFlags is then {}.
  for (const auto& [k, v] : r.feature_flags) flags[k] = v;
  return OJson{{"currentVersion", r.current_version},
               {"latestVersion", r.latest_version},
               {"hasUpdate", r.has_update},
               {"forceUpdate", r.force_update},
               {"minSupportedVersion", opt_json(r.min_supported_version)},
               {"maintenanceBanner", opt_json(r.maintenance_banner)},
               {"featureFlags", flags},
               {"platform", r.platform},
               {"installKind", r.install_kind},
               {"publishedAt", opt_json(r.published_at)},
               {"title", opt_json(r.title)},
               {"notes", r.notes},
               {"downloadUrl", opt_json(r.download_url)},
               {"releasePageUrl", r.release_page_url},
               {"sizeBytes", r.size_bytes ? OJson(*r.size_bytes) : OJson()},
               {"checkedAtMs", r.checked_at_ms}};
}

Status validate_safe_url(std::string_view url) {
  std::string_view t = text::trim(url);
  if (t.empty() || t.size() > 2048) return fail(input("Địa chỉ cập nhật không hợp lệ"));
  for (std::size_t pos = 0; pos < t.size();) {
    char32_t c = text::next_code_point(t, pos);
    if (c <= 0x20 || (c >= 0x7F && c <= 0x9F) || text::is_space(c) || c == '"' || c == '\'' ||
        c == '`')
      return fail(input("Địa chỉ cập nhật chứa ký tự không an toàn"));
  }
  if (!t.starts_with("https://")) return fail(input("Chỉ cho phép tải cập nhật qua HTTPS"));
  return {};
}

// A plain prefix test of the trimmed URL against each origin; an empty origin list trusts nothing.
bool is_trusted(std::string_view url, const Trust& trust) {
  std::string_view t = text::trim(url);
  return std::any_of(trust.origins.begin(), trust.origins.end(),
                     [&](const std::string& o) { return t.starts_with(o); });
}

Status validate_trusted_download_url(std::string_view url, const Trust& trust) {
  TAV_TRY(validate_safe_url(url));
  if (!is_trusted(url, trust))
    return fail(input("Chỉ cho phép tải gói cập nhật từ máy chủ phát hành chính thức của Tavella"));
  return {};
}

Status validate_openable_url(std::string_view url, const Trust& trust) {
  TAV_TRY(validate_safe_url(url));
  if (!is_trusted(url, trust))
    return fail(input("Chỉ cho phép mở trang thuộc máy chủ phát hành chính thức của Tavella"));
  return {};
}

// Exactly 64 hex digits after trimming, either case, become 32 raw bytes: "0a" becomes byte 10;
// any other character gives nothing.
std::optional<std::string> parse_hex_pubkey(std::string_view text) {
  std::string_view t = text::trim(text);
  if (t.size() != 64) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < 64; i += 2) {
    auto nibble = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    int hi = nibble(t[i]), lo = nibble(t[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

// Joins "TAVELLA-CTL1", the cleaned version, the cleaned minimum and the trimmed banner with line
// breaks; an absent minimum or banner is an empty line. Flags follow as key=true/false joined by
// commas, e.g. "a=true,b=false". Gives nothing when a field holds a line break or a flag key is
// out of range.
std::optional<std::string> control_signing_message(const Manifest& m) {
  std::string version = semver::clean(m.version);
  std::string minimum = m.min_supported_version ? semver::clean(*m.min_supported_version) : "";
  std::string banner(m.maintenance_banner ? text::trim(*m.maintenance_banner) : "");
  if (has_line_break(version) || has_line_break(minimum) || has_line_break(banner))
    return std::nullopt;
  std::string flags;
  for (const auto& [key, value] : m.feature_flags) {  // std::map: ascending byte order
    if (!flag_key_ok(key)) return std::nullopt;
    if (!flags.empty()) flags += ',';
    flags += key + "=" + (value ? "true" : "false");
  }
  return "TAVELLA-CTL1\n" + version + "\n" + minimum + "\n" + banner + "\n" + flags;
}

std::string artifact_signing_message(std::string_view version, std::string_view platform,
                                     const Artifact& a) {
  // The hash is trimmed and lowercased here and in verify_artifact_signature, so a signature over
  // lowercase hex matches an uppercase manifest value.
  return "TAVELLA-UPD1\n" + semver::clean(version) + "\n" + std::string(text::trim(platform)) +
         "\n" + lower(text::trim(a.sha256));
}

Status verify_control_signature(const Manifest& m, const std::string& key) {
  // Steps run in order: presence, decoding, message building, key check, then verification; the
  // first failure is returned.
  if (!m.control_signature || text::trim(*m.control_signature).empty())
    return fail(corrupt("Manifest thiếu chữ ký trường điều khiển"));
  TAV_ASSIGN(std::string sig, decode_signature(*m.control_signature,
                                               "Chữ ký trường điều khiển sai định dạng",
                                               "Chữ ký trường điều khiển sai độ dài"));
  auto message = control_signing_message(m);
  if (!message) return fail(corrupt("Trường điều khiển chứa ký tự không hợp lệ"));
  if (!platform::ed25519_valid_key(key)) return fail(corrupt("Khoá công khai cập nhật không hợp lệ"));
  if (!platform::ed25519_verify(sig, *message, key))
    return fail(corrupt("Chữ ký Ed25519 của trường điều khiển không khớp"));
  return {};
}

Status verify_artifact_signature(std::string_view version, std::string_view platform,
                                 const Artifact& a, const std::string& key) {
  std::string sha = lower(text::trim(a.sha256));
  // The normalized hash must be 64 lowercase hex digits before the signature is checked.
  if (sha.size() != 64 || sha.find_first_not_of("0123456789abcdef") != std::string::npos)
    return fail(corrupt("Mã băm SHA-256 của bản cập nhật không hợp lệ"));
  TAV_ASSIGN(std::string sig, decode_signature(a.signature, "Chữ ký bản cập nhật sai định dạng",
                                               "Chữ ký bản cập nhật sai độ dài"));
  if (!platform::ed25519_valid_key(key)) return fail(corrupt("Khoá công khai cập nhật không hợp lệ"));
  if (!platform::ed25519_verify(sig, artifact_signing_message(version, platform, a), key))
    return fail(corrupt("Chữ ký số Ed25519 của bản cập nhật không khớp"));
  return {};
}

Status verify_downloaded_digest(std::string_view version, std::string_view platform,
                                const Artifact& a, const std::string& key,
                                std::string_view sha256_hex) {
  TAV_TRY(verify_artifact_signature(version, platform, a, key));
  // Both sides are lowercased, but only the signed hash is trimmed; the comparison is
  // constant-time.
  if (!platform::equal_constant_time(lower(text::trim(a.sha256)), lower(sha256_hex)))
    return fail(corrupt("Tệp bộ cài tải về không khớp mã băm SHA-256 đã ký"));
  return {};
}

Result<CheckResult> evaluate_manifest(const Manifest& m, std::string_view current,
                                      std::string_view platform,
                                      const std::optional<std::string>& key, const Trust& trust,
                                      std::int64_t now_ms) {
  // A version that cannot be compared fails the whole check.
  TAV_ASSIGN(auto order, semver::compare(m.version, current));
  CheckResult r;
  // Without a key, or with a control signature that fails, the minimum, banner and flags are
  // silently ignored.
  if (key && verify_control_signature(m, *key)) {
    r.verified = true;
    if (m.min_supported_version && !semver::clean(*m.min_supported_version).empty()) {
      std::string minimum = semver::clean(*m.min_supported_version);
      r.min_supported_version = minimum;
      auto below = semver::compare(current, minimum);
      auto satisfied = semver::compare(minimum, m.version);
      // Forced only when current < minimum <= latest: current 1.0.0, minimum 1.2.0 and version
      // 1.3.0 force; a minimum above the offered version does not, and neither does a comparison
      // that fails.
      r.force_update = below && *below < 0 && satisfied && *satisfied <= 0;
    }
    if (m.maintenance_banner && !text::trim(*m.maintenance_banner).empty())
      r.maintenance_banner =
          std::string(text::cut_chars(text::trim(*m.maintenance_banner), kBannerChars));
    r.feature_flags = m.feature_flags;
  }
  auto artifact = m.platforms.find(std::string(platform));
  const Artifact* art = artifact == m.platforms.end() ? nullptr : &artifact->second;
  bool store = platform.starts_with("ios");
  bool no_auto = store || !key || !art;
  // Only an update that would install automatically is checked here, and a bad URL or signature
  // fails the check instead of falling back to manual.
  if ((order > 0 || r.force_update) && !no_auto) {
    TAV_TRY(validate_trusted_download_url(art->url, trust));
    TAV_TRY(verify_artifact_signature(m.version, platform, *art, *key));
  }
  // "store" for any platform starting with "ios", "manual" without a key or artifact, otherwise
  // "auto".
  r.install_kind = store ? "store" : no_auto ? "manual" : "auto";
  // releasePageUrl wins over storeUrl; either is used only when trusted, otherwise the default
  // release page.
  std::optional<std::string> page = m.release_page_url ? m.release_page_url : m.store_url;
  r.release_page_url = page && is_trusted(*page, trust) ? std::string(text::trim(*page))
                                                        : trust.default_release_page;
  r.current_version = semver::clean(current);
  r.latest_version = semver::clean(m.version);
  r.has_update = order > 0;
  r.platform = std::string(platform);
  // A download URL is offered only for automatic installs, while the size is reported whenever the
  // artifact exists.
  if (!no_auto) r.download_url = art->url;
  if (art) r.size_bytes = art->size_bytes;
  r.published_at = m.published_at;
  r.title = m.title;
  r.notes = m.notes;
  r.checked_at_ms = now_ms;
  return r;
}

std::string installer_file_name(std::string_view version, std::string_view url) {
  std::string v;
  // Keeps at most 32 ASCII letters, digits, '.' or '-' of the cleaned version, dropping every
  // other character.
  for (char c : semver::clean(version)) {
    if (v.size() == 32) break;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
        c == '-')
      v += c;
  }
  std::string path = lower(url.substr(0, url.find_first_of("?#")));
  // On this system a Debian package is what an installer is, and the default.
  std::string ext = "deb";
  for (const char* e : {"msi", "exe", "dmg", "pkg", "zip", "deb"})
    if (path.ends_with(std::string(".") + e)) {
      ext = e;
      break;
    }
  return "Tavella-" + v + "-update." + ext;
}

}  // namespace tav::update
