/*
 * Records funnel events into the index database and keeps one crash summary file under logs.
 * track_event checks the payload against a fixed funnel table, then reads the enabled flag (absent
 * means on) and skips once-only events already stored. It then deletes expired queue rows and
 * inserts the row with an anonymous install id, created and saved the first time it is needed.
 * Crash summaries come from front-end reports, caught core failures and the terminate handler set
 * up by install_panic_hook. All three write through write_crash_summary to the same path, so each
 * write replaces the last. The terminate handler reads its data directory from a global that
 * install_panic_hook sets before installing it.
 */
#include "services/telemetry.h"

#include <exception>
#include <limits>
#include <mutex>

#include "platform/crash_signals.h"
#include "platform/crypto.h"
#include "services/pii.h"
#include "services/service_config.h"
#include "services/state.h"
#include "services/text.h"

namespace tav::telemetry {
namespace {

using Json = nlohmann::json;
using OJson = nlohmann::ordered_json;

constexpr std::string_view kEnabledKey = "telemetry.enabled";
constexpr std::string_view kInstallIdKey = "telemetry.anon_install_id";
constexpr std::size_t kMessageChars = 400;

// One allowed event: `keys` are the only payload members kept, and `once` limits the event to a
// single stored row per database, checked with telemetry_has_event.
struct Funnel {
  std::string_view name;
  std::vector<std::string_view> keys;
  bool once;
};

// A function-local static built on first call, so the string_views in `keys` point at literals
// that outlive every caller.
const std::vector<Funnel>& funnels() {
  static const std::vector<Funnel> table = {
      {"app_install", {"os_major", "device_class"}, true},
      {"onboarding_complete", {"selected_mode", "elapsed_sec"}, false},
      {"first_stroke_aha", {"used_pencil", "used_beautify", "elapsed_sec"}, true},
      {"pdf_export_done", {"page_bucket", "with_ai_sheet"}, false},
  };
  return table;
}

const Funnel* find_funnel(std::string_view name) {
  for (const Funnel& f : funnels())
    if (f.name == name) return &f;
  return nullptr;
}

// Trimmed, masked, at most `chars` characters.
std::string masked(std::string_view text, std::size_t chars) {
  // Masking comes before the cut, so the limit counts code points of the masked text, not bytes of
  // the input.
  return std::string(text::cut_chars(scrub_pii(text::trim(text)), chars));
}

// Needs an integer timestampMs and string source, appVersion, platform and message; location may
// be absent, null or a string. Any other shape, including the discarded value of a failed parse,
// gives nothing, so a damaged file reads as no crash.
std::optional<CrashSummary> summary_from_json(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  auto str = [&](const char* key) { return j.contains(key) && j[key].is_string(); };
  if (!j.contains("timestampMs") || !j["timestampMs"].is_number_integer() || !str("source") ||
      !str("appVersion") || !str("platform") || !str("message"))
    return std::nullopt;
  if (j.contains("location") && !j["location"].is_null() && !str("location")) return std::nullopt;
  CrashSummary s{j["timestampMs"].get<std::int64_t>(), j["source"].get<std::string>(),
                 j["appVersion"].get<std::string>(), j["platform"].get<std::string>(),
                 std::nullopt, j["message"].get<std::string>()};
  if (str("location")) s.location = j["location"].get<std::string>();
  return s;
}

// Inside a terminate handler the current exception is the one that caused termination, if any. A
// non-std exception, or none at all, gives nothing, and the caller then uses its fixed fallback
// text.
std::optional<std::string> escaped_message() {
  auto failure = std::current_exception();
  if (!failure) return std::nullopt;
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return std::string(e.what());
  } catch (...) {
  }
  return std::nullopt;
}

// Set inside install_panic_hook's call_once before set_terminate, so on_terminate never runs with
// it unset.
platform::Path g_data_dir;
std::terminate_handler g_previous_terminate = nullptr;

// Writes the summary, tells the platform layer it was written, then hands over to the earlier
// handler so the process ends as it would have; abort covers the case of no earlier handler, or
// one that returns.
[[noreturn]] void on_terminate() {
  std::string what = escaped_message().value_or("Lõi Tavella dừng vì một lỗi không rõ nguyên nhân");
  CrashSummary summary{now_ms(), std::string(kCoreSource), std::string(kVersion),
                       std::string(build_target().os), std::nullopt,
                       masked(what, kMessageChars)};
  if (write_crash_summary(g_data_dir, summary)) platform::crash_summary_written();
  if (g_previous_terminate) g_previous_terminate();
  std::abort();
}

}  // namespace

// A missing location is written as null, which summary_from_json accepts, so a written summary
// reads back unchanged.
OJson to_json(const CrashSummary& s) {
  return OJson{{"timestampMs", s.timestamp_ms},
               {"source", s.source},
               {"appVersion", s.app_version},
               {"platform", s.platform},
               {"location", s.location ? OJson(*s.location) : OJson()},
               {"message", s.message}};
}

OJson to_json(const TelemetryStatus& s) {
  return OJson{{"enabled", s.enabled},
               {"queuedCount", s.queued_count},
               {"sentCount", s.sent_count},
               {"lastCrash", s.last_crash ? to_json(*s.last_crash) : OJson()}};
}

// The stored text is trimmed and ASCII-lowercased, and only "false", "off" or "0" disable: " OFF "
// becomes "off" and disables, while "no" or any other text leaves telemetry on.
Result<bool> is_enabled(IndexDb& db) {
  TAV_ASSIGN(auto value, db.kv_get(kEnabledKey));
  if (!value) return true;
  std::string v(text::trim(*value));
  for (char& c : v)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return !(v == "false" || v == "off" || v == "0");
}

std::optional<std::vector<std::string_view>> allowed_keys_for(std::string_view event_name) {
  const Funnel* f = find_funnel(event_name);
  if (!f) return std::nullopt;
  return f->keys;
}

// Walks the allowed keys rather than the payload, so unknown members never pass. Booleans and
// numbers are copied, strings are masked to 64 characters, and null, arrays and objects are
// dropped. For onboarding_complete, {"elapsed_sec":12,"extra":1} gives {"elapsed_sec":12}, and a
// non-object payload gives {}.
Result<std::string> sanitize_payload(std::string_view event_name, const Json& payload) {
  auto keys = allowed_keys_for(event_name);
  if (!keys)
    return fail(AppError{ErrorCode::E_INPUT,
                         "Sự kiện '" + text::valid_utf8(event_name) +
                             "' không thuộc các sự kiện phễu hợp lệ",
                         false, {}});
  Json out = Json::object();
  if (payload.is_object()) {
    for (std::string_view key : *keys) {
      auto it = payload.find(std::string(key));
      if (it == payload.end()) continue;
      if (it->is_boolean() || it->is_number()) {
        out[std::string(key)] = *it;
      } else if (it->is_string()) {
        out[std::string(key)] = masked(it->get<std::string>(), 64);
      }
    }
  }
  // Indent -1 gives compact text; the replace handler substitutes U+FFFD for invalid UTF-8 instead
  // of throwing.
  return out.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Result<std::string> random_hex_id(std::string_view prefix) {
  auto hex = platform::random_hex(16);
  if (!hex) return fail(AppError{ErrorCode::E_IO, "Không tạo được mã ẩn danh ngẫu nhiên", true, {}});
  return std::string(prefix) + "_" + *hex;
}

Result<bool> track_event(IndexDb& db, std::string_view event_name, const Json& payload,
                         std::int64_t now_ms) {
  // Sanitizing comes first, so an unknown event is E_INPUT even while telemetry is off, and
  // find_funnel below cannot return null.
  TAV_ASSIGN(std::string payload_json, sanitize_payload(event_name, payload));
  TAV_ASSIGN(bool enabled, is_enabled(db));
  if (!enabled) return false;
  if (find_funnel(event_name)->once) {
    TAV_ASSIGN(bool seen, db.telemetry_has_event(event_name));
    if (seen) return false;
  }
  // Clamps instead of subtracting when now_ms - kKeepMs would underflow int64; for now_ms
  // 2,000,000,000,000 the cutoff is 1,998,790,400,000.
  std::int64_t cutoff = now_ms < std::numeric_limits<std::int64_t>::min() + kKeepMs
                            ? std::numeric_limits<std::int64_t>::min()
                            : now_ms - kKeepMs;
  // Expired rows go before each recording; a failure here is not the caller's.
  (void)db.exec(("DELETE FROM telemetry_queue WHERE occurred_at_ms < " + std::to_string(cutoff))
                    .c_str());
  TAV_ASSIGN(auto stored, db.kv_get(kInstallIdKey));
  std::string install_id;
  // A stored id outside 16–64 bytes is treated as damaged: a new one is generated and saved in its
  // place.
  if (stored && stored->size() >= 16 && stored->size() <= 64) {
    install_id = *stored;
  } else {
    TAV_ASSIGN(install_id, random_hex_id("tvi"));
    TAV_TRY(db.kv_set(kInstallIdKey, install_id, now_ms));
  }
  TAV_ASSIGN(std::string event_id, random_hex_id("evt"));
  TAV_TRY(db.telemetry_insert(event_id, event_name, install_id, build_target().os, kVersion,
                              payload_json, now_ms));
  return true;
}

Result<TelemetryStatus> status(IndexDb& db, const platform::Path& data_dir) {
  TelemetryStatus s;
  TAV_ASSIGN(s.enabled, is_enabled(db));
  TAV_ASSIGN(auto counts, db.telemetry_counts());
  s.queued_count = counts.first;
  s.sent_count = counts.second;
  // A missing or malformed crash file gives no last crash rather than an error.
  s.last_crash = read_last_crash(data_dir);
  return s;
}

Status set_enabled(IndexDb& db, bool enabled, std::int64_t now_ms) {
  // Writes exactly the forms that is_enabled reads back.
  return db.kv_set(kEnabledKey, enabled ? "true" : "false", now_ms);
}

platform::Path crash_file(const platform::Path& data_dir) {
  return data_dir / "logs" / "last-crash.json";
}

Status write_crash_summary(const platform::Path& data_dir, const CrashSummary& summary) {
  // The logs directory is created first because it may not exist yet.
  TAV_TRY(platform::fs().create_dirs(data_dir / "logs"));
  return platform::write_atomic(crash_file(data_dir),
                                to_json(summary).dump(2, ' ', false, Json::error_handler_t::replace));
}

std::optional<CrashSummary> read_last_crash(const platform::Path& data_dir) {
  auto content = platform::read_file(crash_file(data_dir));
  if (!content) return std::nullopt;
  return summary_from_json(Json::parse(*content, nullptr, /*allow_exceptions=*/false));
}

Status clear_last_crash(const platform::Path& data_dir) {
  // A missing file counts as success, so clearing twice is not an error.
  auto removed = platform::fs().remove_file(crash_file(data_dir));
  if (!removed && removed.error().code != ErrorCode::E_NOT_FOUND) return removed;
  return {};
}

Result<CrashSummary> record_frontend_error(const platform::Path& data_dir, std::string_view module,
                                           std::string_view code, std::string_view detail,
                                           std::int64_t now_ms) {
  // Module, code and detail are cut to 64, 48 and 400 characters. Code "E42" with detail "boom"
  // gives message "[E42] boom", and an empty module after masking gives a null location.
  std::string m = masked(module, 64), c = masked(code, 48), d = masked(detail, kMessageChars);
  CrashSummary summary{now_ms,
                       "frontend_error",
                       std::string(kVersion),
                       std::string(build_target().os),
                       m.empty() ? std::nullopt : std::optional<std::string>(m),
                       c.empty() ? d : "[" + c + "] " + d};
  TAV_TRY(write_crash_summary(data_dir, summary));
  return summary;
}

void record_core_failure(const platform::Path& data_dir, std::string_view location,
                         std::string_view what) {
  // Uses the clock rather than a caller's time. Unlike front-end reports, the location is stored
  // even when it masks to empty.
  CrashSummary summary{now_ms(),
                       std::string(kCoreSource),
                       std::string(kVersion),
                       std::string(build_target().os),
                       masked(location, 64),
                       masked(what, kMessageChars)};
  (void)write_crash_summary(data_dir, summary);
}

void install_panic_hook(const platform::Path& data_dir) {
  // Once: a second hook would find the first as its "previous" one.
  static std::once_flag once;
  std::call_once(once, [&] {
    // The data directory is set before the handlers that use it are installed.
    g_data_dir = data_dir;
    // Fatal signals are handled by the platform layer from this spec; std::terminate goes through
    // on_terminate instead.
    platform::install_crash_signals(platform::CrashFileSpec{
        .path = crash_file(data_dir),
        .app_version = std::string(kVersion),
        .platform = std::string(build_target().os),
        .source = std::string(kCoreSource),
    });
    g_previous_terminate = std::set_terminate(on_terminate);
  });
}

}  // namespace tav::telemetry
