// Telemetry commands: funnel events, the switch, the status and the crash
// summary.
#include "commands/registry.h"
#include "services/telemetry.h"

namespace tav::commands {
namespace {

Result<Reply> telemetry_track(const Call& call) {
  std::int64_t now = now_ms();
  Json payload = to_json(*member(call.args, "payload"));
  TAV_ASSIGN(DbGuard db, call.state.db());
  TAV_ASSIGN(bool stored, telemetry::track_event(*db, call.text("eventName"), payload, now));
  return OJson(stored);
}

Result<Reply> telemetry_status(const Call& call) {
  TAV_ASSIGN(DbGuard db, call.state.db());
  TAV_ASSIGN(auto status, telemetry::status(*db, call.state.data_dir));
  return telemetry::to_json(status);
}

Result<Reply> telemetry_set_enabled(const Call& call) {
  std::int64_t now = now_ms();
  TAV_ASSIGN(DbGuard db, call.state.db());
  TAV_TRY(telemetry::set_enabled(*db, call.boolean("enabled"), now));
  TAV_ASSIGN(auto status, telemetry::status(*db, call.state.data_dir));
  return telemetry::to_json(status);
}

Result<Reply> telemetry_record_error(const Call& call) {
  TAV_ASSIGN(auto summary,
             telemetry::record_frontend_error(call.state.data_dir, call.text("module"),
                                              call.text("code"), call.text("detail"), now_ms()));
  return telemetry::to_json(summary);
}

Result<Reply> telemetry_clear_crash(const Call& call) {
  TAV_TRY(telemetry::clear_last_crash(call.state.data_dir));
  return OJson();
}

}  // namespace

void register_telemetry_commands(Registry& registry) {
  registry.add({.name = "telemetry_track",
                .args = {{"eventName", ArgType::text}, {"payload", ArgType::any}},
                .handler = telemetry_track});
  registry.add({.name = "telemetry_status", .args = {}, .handler = telemetry_status});
  registry.add({.name = "telemetry_set_enabled",
                .args = {{"enabled", ArgType::boolean}},
                .handler = telemetry_set_enabled});
  registry.add({.name = "telemetry_record_error",
                .args = {{"module", ArgType::text}, {"code", ArgType::text}, {"detail", ArgType::text}},
                .handler = telemetry_record_error});
  registry.add({.name = "telemetry_clear_crash", .args = {}, .handler = telemetry_clear_crash});
}

}  // namespace tav::commands
