// Local telemetry: the funnel events the front end reports, filtered to a few
// allowed payload keys and kept for 14 days in the index's telemetry_queue
// (nothing here uploads them), and the crash summary logs/last-crash.json
// written when the core fails unrecoverably or the front end reports an error.
// Every free text that ends up in either place is masked and cut short.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "platform/fs.h"
#include "services/index_db.h"

namespace tav::telemetry {

// The crash tag of the core.
inline constexpr std::string_view kCoreSource = "core";
inline constexpr std::int64_t kKeepMs = 1'209'600'000;  // 14 days

struct CrashSummary {
  std::int64_t timestamp_ms = 0;
  std::string source;
  std::string app_version;
  std::string platform;
  std::optional<std::string> location;
  std::string message;
};
nlohmann::ordered_json to_json(const CrashSummary& s);

struct TelemetryStatus {
  bool enabled = true;
  std::int64_t queued_count = 0;
  std::int64_t sent_count = 0;
  std::optional<CrashSummary> last_crash;
};
nlohmann::ordered_json to_json(const TelemetryStatus& s);

Result<bool> is_enabled(IndexDb& db);
// The allowed payload keys of a funnel event, in order; none for an unknown name.
std::optional<std::vector<std::string_view>> allowed_keys_for(std::string_view event_name);
// The compact JSON of the allowed members; E_INPUT for an unknown event.
Result<std::string> sanitize_payload(std::string_view event_name, const nlohmann::json& payload);
Result<std::string> random_hex_id(std::string_view prefix);
// True when a row was stored.
Result<bool> track_event(IndexDb& db, std::string_view event_name, const nlohmann::json& payload,
                         std::int64_t now_ms);
Result<TelemetryStatus> status(IndexDb& db, const platform::Path& data_dir);
Status set_enabled(IndexDb& db, bool enabled, std::int64_t now_ms);

platform::Path crash_file(const platform::Path& data_dir);
Status write_crash_summary(const platform::Path& data_dir, const CrashSummary& summary);
std::optional<CrashSummary> read_last_crash(const platform::Path& data_dir);
Status clear_last_crash(const platform::Path& data_dir);
Result<CrashSummary> record_frontend_error(const platform::Path& data_dir, std::string_view module,
                                           std::string_view code, std::string_view detail,
                                           std::int64_t now_ms);
// A failure of the core that did not end the process (an exception that
// escaped a command): `location` names where, `what` is masked and cut.
// Writing failures are dropped.
void record_core_failure(const platform::Path& data_dir, std::string_view location,
                         std::string_view what);

// The process-wide crash hook, installed at start-up before the application
// state is opened (later calls do nothing): fatal signals and std::terminate
// leave a summary in data_dir/logs/last-crash.json, then the process ends as
// it would have without the hook.
void install_panic_hook(const platform::Path& data_dir);

}  // namespace tav::telemetry
