// Feedback to the makers: a comment, bug report or rating is validated,
// masked (personal data, roster names, the account's real name), given a
// small anonymous context and posted as one JSON document to the feedback
// service. What cannot be delivered now (no connection, a busy service, a
// rate limit) waits in a queue of at most 20 entries in
// feedback_queue.json, resent only on request.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "platform/fs.h"
#include "platform/http.h"
#include "services/index_db.h"
#include "services/pii.h"
#include "sync.h"

namespace tav::feedback {

inline constexpr std::size_t kQueueLimit = 20;
inline constexpr std::uint32_t kMaxAttempts = 9;
inline constexpr std::size_t kMaxBodyBytes = 60'000;

struct SubmitInput {
  std::string category;
  std::string message;
  std::optional<std::int64_t> rating;
  bool include_diagnostics = false;
  std::optional<std::string> screen;
  std::optional<std::string> app_mode;
};

struct SubmitResult {
  std::string status;  // "sent" or "queued"
  std::optional<std::string> feedback_id;
  std::string client_id;
  bool queued = false;
  bool idempotent = false;
  std::size_t queue_size = 0;
  std::string message;
};
nlohmann::ordered_json to_json(const SubmitResult& r);

struct QueuedItem {
  std::string client_id;
  std::string category;
  std::optional<std::int64_t> rating;
  std::string message;  // masked
  bool include_diagnostics = false;
  std::optional<std::string> screen;    // filtered
  std::optional<std::string> app_mode;  // filtered
  std::int64_t created_at_ms = 0;
  std::uint32_t attempts = 0;
  std::optional<std::string> last_error;
};
nlohmann::ordered_json to_json(const QueuedItem& item);

struct RetryResult {
  std::int64_t sent = 0;
  std::int64_t remaining = 0;
  std::vector<std::string> errors;
};
nlohmann::ordered_json to_json(const RetryResult& r);

// What one POST produced.
struct PostOutcome {
  enum class Kind { accepted, rate_limited, deferred, rejected, failed } kind;
  std::optional<std::string> id;  // accepted
  bool idempotent = false;        // accepted
  std::string message;            // rate_limited, deferred
  std::optional<AppError> error;  // rejected, failed
};

// The service and what a send masks.
struct Endpoint {
  std::string url;
  std::vector<std::string> trusted_hosts;
  platform::TlsConfig tls;
  NameMask names;
};

// The trimmed URL when it begins with "https://" + a trusted host + "/".
Result<std::string> validate_endpoint(std::string_view url,
                                      const std::vector<std::string>& trusted_hosts);
// ASCII letters, digits, '-', '.', '_' of the trimmed text, at most 48.
std::optional<std::string> sanitize_short_tag(const std::optional<std::string>& tag);
// prefix + "_" + 32 hex digits.
Result<std::string> random_id(std::string_view prefix);
Result<std::string> load_or_create_device_id(const platform::Path& data_dir);

// The fields of one submission, already validated and masked.
struct PayloadFields {
  std::string client_id;
  std::string device_id;
  std::string category;
  std::string message;
  std::optional<std::int64_t> rating;
  bool include_diagnostics = false;
  std::optional<std::string> screen;
  std::optional<std::string> app_mode;
};
Result<std::string> build_payload(const platform::Path& logs_dir, const PayloadFields& fields,
                                  const NameMask& names);
PostOutcome post_payload(const Endpoint& endpoint, std::string_view body);

// The queue file and the process-wide lock every read-modify-write of it
// takes. A holder that ended abnormally leaves the lock unusable: later
// users get E_BUSY instead of a possibly half-updated queue.
class Queue {
 public:
  explicit Queue(platform::Path data_dir) : data_dir_(std::move(data_dir)) {}

  // Oldest first; a missing or damaged file is an empty queue.
  Result<std::vector<QueuedItem>> list() const;
  // Replaces an entry of the same client id, or appends and drops the
  // oldest beyond 20; returns the queue size.
  Result<std::size_t> enqueue(const QueuedItem& item);
  Status clear();
  // Resends every entry, oldest first, holding the lock for the whole run.
  Result<RetryResult> retry(const platform::Path& logs_dir, const Endpoint& endpoint);

  // For tests: poisons the lock as a holder ending abnormally would.
  void poison_for_testing();

 private:
  struct Unit {};
  Result<PoisonLock<Unit>::Guard> lock();
  Status save(const std::vector<QueuedItem>& items) const;

  platform::Path data_dir_;
  PoisonLock<Unit> lock_;
};

Result<SubmitResult> submit(Queue& queue, const platform::Path& data_dir,
                            const platform::Path& logs_dir, const SubmitInput& input,
                            const Endpoint& endpoint, std::int64_t now_ms);

}  // namespace tav::feedback

namespace tav::feedback {

// The names a feedback text must not carry: the roster's entries and the
// account's real name.
Result<NameMask> names_to_mask(IndexDb& db);

}  // namespace tav::feedback
