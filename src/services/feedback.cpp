/*
 * Sends user feedback to a remote endpoint and keeps what could not be sent in a local queue file.
 * submit validates the category, message length and rating, then masks names in the message. It
 * builds a JSON body with device and client ids and optional log diagnostics, and posts it once. A
 * rate limit or a transient failure puts the item in the Queue, while a rejection or another
 * failure is returned as an error. Queue stores its items as a JSON array in the data directory,
 * guarded by a lock; retry replays them in order and drops those that were accepted or rejected or
 * that went past kMaxAttempts.
 */
#include "services/feedback.h"

#include <algorithm>
#include <limits>

#include "platform/account.h"
#include "platform/crypto.h"
#include "services/service_config.h"
#include "services/state.h"
#include "services/text.h"

namespace tav::feedback {
namespace {

using Json = nlohmann::json;
using OJson = nlohmann::ordered_json;

constexpr std::string_view kQueueFile = "feedback_queue.json";
constexpr std::string_view kDeviceFile = "feedback_device_id";
constexpr std::size_t kMinMessageChars = 10;
constexpr std::size_t kMaxMessageChars = 5000;
constexpr std::size_t kRecentLogLines = 20;
constexpr std::size_t kTagChars = 48;

constexpr const char* kOffline =
    "Không có kết nối mạng. Phản hồi đã được lưu cục bộ để gửi lại khi có mạng.";
constexpr const char* kRateLimited =
    "Gửi quá nhanh (giới hạn tần suất). Đã lưu vào hàng đợi để gửi lại sau.";
constexpr const char* kSent = "Đã gửi phản hồi thành công. Cảm ơn bạn đã góp ý cho Tavella!";

// Characters allowed in a stored device id; sanitize_short_tag allows the same set without the
// colon.
bool id_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '-' || c == '.' || c == ':' || c == '_';
}

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Replaces the first "{}" of the template with the number; each caller passes a template
// containing one.
std::string with_status(std::string_view text, int status) {
  std::string out(text);
  auto at = out.find("{}");
  return out.replace(at, 2, std::to_string(status));
}

// The last lines of app.log, masked; an unreadable file gives none.
std::vector<std::string> recent_logs(const platform::Path& logs_dir, const NameMask& names) {
  // The whole log is read at once; a missing or unreadable file yields an empty list, not an
  // error.
  auto content = platform::read_file(logs_dir / "app.log");
  if (!content) return {};
  std::vector<std::string_view> lines;
  std::string_view rest = *content;
  while (!rest.empty()) {
    auto nl = rest.find('\n');
    // substr with npos takes the rest, so a last line without a newline is kept, while a trailing
    // newline ends the loop without adding an empty line.
    std::string_view line = rest.substr(0, nl);
    // CRLF line endings lose their carriage return.
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  // Keeps at most the last kRecentLogLines lines: with 25 lines and a limit of 20, first is 5, and
  // indices 5 to 24 are scrubbed and returned.
  std::size_t first = lines.size() > kRecentLogLines ? lines.size() - kRecentLogLines : 0;
  std::vector<std::string> out;
  for (std::size_t i = first; i < lines.size(); ++i) out.push_back(scrub_with_names(lines[i], names));
  return out;
}

// Absent or null gives nullopt. A value of the wrong type clears ok and also gives nullopt, and
// once ok is false every later call returns nullopt.
std::optional<std::string> opt_string(const Json& j, const char* key, bool& ok) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) ok = false;
  return ok ? std::optional<std::string>(it->get<std::string>()) : std::nullopt;
}

// Rebuilds one queue entry only when every required field has its exact JSON type; a single
// mismatch rejects the whole entry.
std::optional<QueuedItem> item_from_json(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  bool ok = true;
  // The helpers clear the shared ok flag instead of returning early, so every field is read and
  // one check at the end decides.
  auto str = [&](const char* key) -> std::string {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return ok = false, std::string();
    return it->get<std::string>();
  };
  auto integer = [&](const char* key) -> std::int64_t {
    auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer()) return ok = false, 0;
    return it->get<std::int64_t>();
  };
  QueuedItem item;
  item.client_id = str("clientId");
  item.category = str("category");
  item.message = str("message");
  item.created_at_ms = integer("createdAtMs");
  std::int64_t attempts = integer("attempts");
  // The range is checked before the narrowing cast, so a stored attempts value of 5000000000 or of
  // -1 invalidates the entry instead of wrapping.
  ok = ok && attempts >= 0 && attempts <= std::numeric_limits<std::uint32_t>::max();
  item.attempts = static_cast<std::uint32_t>(attempts);
  auto diag = j.find("includeDiagnostics");
  ok = ok && diag != j.end() && diag->is_boolean();
  if (ok) item.include_diagnostics = diag->get<bool>();
  // rating may be absent or null; any other value that is not an integer invalidates the entry.
  if (auto r = j.find("rating"); r != j.end() && !r->is_null()) {
    ok = ok && r->is_number_integer();
    if (ok) item.rating = r->get<std::int64_t>();
  }
  item.screen = opt_string(j, "screen", ok);
  item.app_mode = opt_string(j, "appMode", ok);
  item.last_error = opt_string(j, "lastError", ok);
  if (!ok) return std::nullopt;
  return item;
}

OJson opt_json(const std::optional<std::string>& v) { return v ? OJson(*v) : OJson(); }

PostOutcome deferred(std::string message) {
  return {.kind = PostOutcome::Kind::deferred, .message = std::move(message)};
}

PostOutcome failed(PostOutcome::Kind kind, AppError error) {
  return {.kind = kind, .error = std::move(error)};
}

// The count saturates at the uint32 maximum, so an old item cannot wrap back to zero attempts.
void count_attempt(QueuedItem& item, const std::string& error) {
  if (item.attempts < std::numeric_limits<std::uint32_t>::max()) ++item.attempts;
  item.last_error = error;
}

}  // namespace

OJson to_json(const SubmitResult& r) {
  return OJson{{"status", r.status},      {"feedbackId", opt_json(r.feedback_id)},
               {"clientId", r.client_id}, {"queued", r.queued},
               {"idempotent", r.idempotent}, {"queueSize", r.queue_size},
               {"message", r.message}};
}

OJson to_json(const QueuedItem& item) {
  return OJson{{"clientId", item.client_id},
               {"category", item.category},
               {"rating", item.rating ? OJson(*item.rating) : OJson()},
               {"message", item.message},
               {"includeDiagnostics", item.include_diagnostics},
               {"screen", opt_json(item.screen)},
               {"appMode", opt_json(item.app_mode)},
               {"createdAtMs", item.created_at_ms},
               {"attempts", item.attempts},
               {"lastError", opt_json(item.last_error)}};
}

OJson to_json(const RetryResult& r) {
  return OJson{{"sent", r.sent}, {"remaining", r.remaining}, {"errors", r.errors}};
}

Result<std::string> validate_endpoint(std::string_view url,
                                      const std::vector<std::string>& trusted_hosts) {
  std::string_view trimmed = text::trim(url);
  for (const std::string& host : trusted_hosts)
    if (trimmed.starts_with("https://" + host + "/")) return std::string(trimmed);
  return fail(AppError{ErrorCode::E_INPUT,
                       "Địa chỉ máy chủ phản hồi không nằm trong danh sách tin cậy", false, {}});
}

// Keeps up to kTagChars allowed characters of the trimmed tag and skips the rest, colons included;
// " main screen!" gives "mainscreen". A tag that keeps nothing becomes nullopt and is left out of
// the payload.
std::optional<std::string> sanitize_short_tag(const std::optional<std::string>& tag) {
  if (!tag) return std::nullopt;
  std::string out;
  for (char c : text::trim(*tag)) {
    if (out.size() == kTagChars) break;
    if (id_char(c) && c != ':') out += c;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

Result<std::string> random_id(std::string_view prefix) {
  auto hex = platform::random_hex(16);
  if (!hex)
    return fail(AppError{ErrorCode::E_IO, "Không tạo được mã định danh ngẫu nhiên", true, {}});
  // The id is the prefix, an underscore and the hex text; a randomness failure is reported as a
  // retryable IO error.
  return std::string(prefix) + "_" + *hex;
}

Result<std::string> load_or_create_device_id(const platform::Path& data_dir) {
  if (auto stored = platform::read_file(data_dir / std::string(kDeviceFile))) {
    std::string_view id = text::trim(*stored);
    // A stored id is reused only when, once trimmed, it has 4 to 128 id characters. Otherwise a
    // new one is generated and written over the file, so a damaged file is replaced rather than
    // reported.
    if (id.size() >= 4 && id.size() <= 128 && std::all_of(id.begin(), id.end(), id_char))
      return std::string(id);
  }
  // The directory is created first so the id can be written even into a fresh data directory.
  TAV_TRY(platform::fs().create_dirs(data_dir));
  TAV_ASSIGN(std::string id, random_id("tvd"));
  TAV_TRY(platform::write_atomic(data_dir / std::string(kDeviceFile), id));
  return id;
}

Result<std::string> build_payload(const platform::Path& logs_dir, const PayloadFields& f,
                                  const NameMask& names) {
  const BuildTarget& target = build_target();
  Json context{{"app_version", kVersion}, {"os", target.os}};
  if (auto screen = sanitize_short_tag(f.screen)) context["screen"] = *screen;
  if (auto mode = sanitize_short_tag(f.app_mode)) context["mode"] = *mode;
  Json body{{"app_id", "tavella"},         {"category", f.category},
            {"client_id", f.client_id},    {"context", std::move(context)},
            {"credit_mode", "anonymous"},  {"device_id", f.device_id},
            {"message", f.message},        {"platform", target.os}};
  if (f.rating) body["rating"] = *f.rating;
  if (f.include_diagnostics) {
    // A hyphen anywhere in kVersion marks a prerelease, which is reported on the beta channel.
    bool prerelease = kVersion.find('-') != std::string_view::npos;
    body["diagnostics"] = Json{{"app_version", kVersion},
                               {"os", target.os},
                               {"arch", target.arch},
                               {"release_channel", prerelease ? "beta" : "stable"},
                               {"recent_logs", recent_logs(logs_dir, names)}};
  }
  // nlohmann's object keeps its members sorted by name, nested ones too.
  std::string text = body.dump(-1, ' ', false, Json::error_handler_t::replace);
  // The limit applies to the serialized text, so diagnostics and log lines count toward it; an
  // oversize body is an error here and is never posted.
  if (text.size() > kMaxBodyBytes)
    return fail(AppError{ErrorCode::E_TOO_LARGE, "Nội dung góp ý vượt quá dung lượng cho phép",
                         false, {}});
  return text;
}

// accepted carries an optional id and idempotent flag; rate_limited and deferred carry a message
// for the user; rejected and failed carry an AppError.
PostOutcome post_payload(const Endpoint& endpoint, std::string_view body) {
  using K = PostOutcome::Kind;
  platform::HttpRequest request{
      .method = platform::HttpRequest::Method::post,
      .url = endpoint.url,
      .headers = {{"User-Agent", "Tavella/" + std::string(kVersion)}},
      .body = body,
      .content_type = "application/json; charset=utf-8"};
  // Redirects are not followed and the reply body is capped at 1 MiB; any transport failure,
  // timeouts included, is treated as offline and deferred.
  platform::HttpLimits limits{.connect_timeout = std::chrono::seconds(10),
                              .total_timeout = std::chrono::seconds(10),
                              .max_body = 1u << 20,
                              .follow_redirects = false};
  auto reply = platform::http_send(request, limits, endpoint.tls);
  if (!reply) return deferred(kOffline);
  int status = reply->status;
  // A reply body that is not JSON parses to a discarded value, which fails every is_object check
  // below and is ignored.
  Json parsed = Json::parse(reply->body, nullptr, /*allow_exceptions=*/false);
  // For a 2xx reply, id and idempotent are taken only when present with the right type; an
  // acceptance may carry neither.
  if (status >= 200 && status < 300) {
    PostOutcome out{.kind = K::accepted};
    if (parsed.is_object()) {
      if (auto id = parsed.find("id"); id != parsed.end() && id->is_string())
        out.id = id->get<std::string>();
      if (auto idem = parsed.find("idempotent"); idem != parsed.end() && idem->is_boolean())
        out.idempotent = idem->get<bool>();
    }
    return out;
  }
  if (status == 429) return {.kind = K::rate_limited, .message = kRateLimited};
  if (status >= 500 && status <= 599)
    return deferred(with_status(
        "Máy chủ phản hồi tạm thời bận (HTTP {}). Đã lưu vào hàng đợi gửi lại.", status));
  // These statuses mean the body itself was refused, so the outcome is rejected: sending it again
  // would not help, and retry drops such items.
  if (status == 400 || status == 411 || status == 413)
    return failed(K::rejected,
                  AppError{ErrorCode::E_INPUT,
                           with_status("Máy chủ từ chối định dạng phản hồi (HTTP {}).", status),
                           false, {}});
  // Only a 403 whose JSON error field is app_not_registered gets this message; any other 403 falls
  // through to the generic failure.
  bool unregistered = status == 403 && parsed.is_object() && parsed.contains("error") &&
                      parsed["error"] == "app_not_registered";
  if (unregistered)
    return failed(K::failed,
                  AppError{ErrorCode::E_PROVIDER,
                           "Kênh phản hồi Tavella chưa được kích hoạt trên máy chủ "
                           "(app_not_registered). Bạn có thể sao chép nội dung để gửi cho đội "
                           "phát triển.",
                           true, {}});
  // Every other status, a redirect included: a 3xx reply is no acceptance.
  return failed(K::failed, AppError{ErrorCode::E_PROVIDER,
                                    with_status("Không gửi được phản hồi (HTTP {}).", status),
                                    true, {}});
}

Result<std::vector<QueuedItem>> Queue::list() const {
  platform::Path path = data_dir_ / std::string(kQueueFile);
  // A stat error and a missing file both read as an empty queue; only a failed read of an existing
  // file is an error.
  auto info = platform::fs().stat(path);
  if (!info || !*info) return std::vector<QueuedItem>{};
  TAV_ASSIGN(std::string content, platform::read_file(path));
  Json parsed = Json::parse(content, nullptr, /*allow_exceptions=*/false);
  std::vector<QueuedItem> items;
  // A file that is not a JSON array, or that holds any invalid entry, reads as empty, so the next
  // save replaces its contents.
  if (!parsed.is_array()) return items;
  for (const Json& entry : parsed) {
    auto item = item_from_json(entry);
    if (!item) return std::vector<QueuedItem>{};
    items.push_back(std::move(*item));
  }
  return items;
}

Status Queue::save(const std::vector<QueuedItem>& items) const {
  platform::Path path = data_dir_ / std::string(kQueueFile);
  // An empty list deletes the file instead of writing an empty array; a file that is already gone
  // is accepted.
  if (items.empty()) {
    auto removed = platform::fs().remove_file(path);
    if (!removed && removed.error().code != ErrorCode::E_NOT_FOUND) return removed;
    return {};
  }
  OJson array = OJson::array();
  for (const QueuedItem& item : items) array.push_back(to_json(item));
  TAV_TRY(platform::fs().create_dirs(data_dir_));
  // The file is written pretty-printed with a two-space indent; invalid UTF-8 is replaced rather
  // than throwing.
  return platform::write_atomic(path, array.dump(2, ' ', false, Json::error_handler_t::replace));
}

Result<PoisonLock<Queue::Unit>::Guard> Queue::lock() {
  return lock_.lock(AppError{ErrorCode::E_BUSY, "Hàng đợi phản hồi đang bận", true, {}});
}

void Queue::poison_for_testing() {
  // Lets an exception pass through a held guard and catches it here, so the lock sees its guard
  // released during unwinding.
  try {
    auto guard = lock();
    throw 0;
  } catch (int) {
  }
}

Result<std::size_t> Queue::enqueue(const QueuedItem& item) {
  TAV_ASSIGN(auto guard, lock());
  TAV_ASSIGN(std::vector<QueuedItem> items, list());
  // An item with the same client id replaces the stored one in place, keeping its position and the
  // queue size. A new item goes to the end, and the oldest items are dropped while the queue
  // exceeds kQueueLimit. The new size is returned.
  auto same = std::find_if(items.begin(), items.end(),
                           [&](const QueuedItem& q) { return q.client_id == item.client_id; });
  if (same != items.end()) {
    *same = item;
  } else {
    items.push_back(item);
    while (items.size() > kQueueLimit) items.erase(items.begin());
  }
  TAV_TRY(save(items));
  return items.size();
}

Status Queue::clear() {
  TAV_ASSIGN(auto guard, lock());
  return save({});
}

Result<RetryResult> Queue::retry(const platform::Path& logs_dir, const Endpoint& endpoint) {
  using K = PostOutcome::Kind;
  // The endpoint is checked before the lock is taken or the queue is read, so an untrusted URL
  // leaves the queue untouched.
  TAV_TRY(validate_endpoint(endpoint.url, endpoint.trusted_hosts));
  TAV_ASSIGN(auto guard, lock());
  TAV_ASSIGN(std::vector<QueuedItem> items, list());
  RetryResult result;
  if (items.empty()) return result;
  // The device id is only loaded or created when there is something to send.
  TAV_ASSIGN(std::string device_id, load_or_create_device_id(data_dir_));
  std::vector<QueuedItem> kept;
  std::size_t i = 0;
  for (; i < items.size(); ++i) {
    QueuedItem& item = items[i];
    auto body = build_payload(logs_dir,
                              PayloadFields{item.client_id, device_id, item.category, item.message,
                                            item.rating, item.include_diagnostics, item.screen,
                                            item.app_mode},
                              endpoint.names);
    // An item whose payload cannot be built, such as an oversize one, is reported and left out of
    // kept, so it leaves the queue.
    if (!body) {
      result.errors.push_back(body.error().message);
      continue;
    }
    PostOutcome outcome = post_payload(endpoint, *body);
    // Accepted and rejected items both leave the queue; only accepted ones count in sent.
    if (outcome.kind == K::accepted) {
      ++result.sent;
      continue;
    }
    if (outcome.kind == K::rejected) {
      result.errors.push_back(outcome.error->message);
      continue;
    }
    const std::string& message = outcome.error ? outcome.error->message : outcome.message;
    // Every other outcome counts an attempt, and the item is dropped on the attempt that takes it
    // past kMaxAttempts.
    count_attempt(item, message);
    result.errors.push_back(message);
    if (item.attempts <= kMaxAttempts) kept.push_back(item);
    // A rate limit ends the pass after the current item is handled; i moves past that item so the
    // copy below does not add it twice.
    if (outcome.kind == K::rate_limited) {
      ++i;
      break;
    }
  }
  // A rate limit leaves the entries not yet tried as they were.
  for (; i < items.size(); ++i) kept.push_back(items[i]);
  // The queue is rewritten after every pass with items; when all of them leave, save deletes the
  // file.
  TAV_TRY(save(kept));
  result.remaining = static_cast<std::int64_t>(kept.size());
  return result;
}

Result<SubmitResult> submit(Queue& queue, const platform::Path& data_dir,
                            const platform::Path& logs_dir, const SubmitInput& input,
                            const Endpoint& endpoint, std::int64_t now_ms) {
  using K = PostOutcome::Kind;
  TAV_TRY(validate_endpoint(endpoint.url, endpoint.trusted_hosts));
  // The category is trimmed and lowercased first, so " Bug " is accepted as bug.
  std::string category = lower_ascii(text::trim(input.category));
  if (category != "bug" && category != "suggestion" && category != "ux" && category != "other")
    return fail(AppError{ErrorCode::E_INPUT, "Loại góp ý không hợp lệ", false, {}});
  std::string_view message = text::trim(input.message);
  // Length is counted in characters by text::char_count on the trimmed message, not in bytes.
  std::size_t chars = text::char_count(message);
  if (chars < kMinMessageChars)
    return fail(AppError{ErrorCode::E_INPUT,
                         "Nội dung góp ý cần ít nhất " + std::to_string(kMinMessageChars) + " ký tự",
                         false, {}});
  if (chars > kMaxMessageChars)
    return fail(AppError{ErrorCode::E_INPUT,
                         "Nội dung góp ý tối đa " + std::to_string(kMaxMessageChars) + " ký tự",
                         false, {}});
  if (input.rating && (*input.rating < 1 || *input.rating > 5))
    return fail(
        AppError{ErrorCode::E_INPUT, "Đánh giá sao chỉ nhận giá trị từ 1 đến 5", false, {}});
  // Only the masked message goes on to the payload and the queue.
  std::string masked = scrub_with_names(message, endpoint.names);
  TAV_ASSIGN(std::string device_id, load_or_create_device_id(data_dir));
  // Each call gets a new client id, and a queued item keeps it, so a later retry sends the same
  // id.
  TAV_ASSIGN(std::string client_id, random_id("tvf"));
  PayloadFields fields{client_id,
                       device_id,
                       category,
                       masked,
                       input.rating,
                       input.include_diagnostics,
                       sanitize_short_tag(input.screen),
                       sanitize_short_tag(input.app_mode)};
  TAV_ASSIGN(std::string body, build_payload(logs_dir, fields, endpoint.names));
  PostOutcome outcome = post_payload(endpoint, body);
  switch (outcome.kind) {
    case K::accepted: {
      // On success the reported size is the queue as it stands, which this send does not change.
      TAV_ASSIGN(std::vector<QueuedItem> items, queue.list());
      return SubmitResult{"sent", outcome.id, client_id, false, outcome.idempotent, items.size(),
                          kSent};
    }
    case K::rate_limited:
    case K::deferred: {
      // The queued item starts at one attempt, with the outcome message as its last error and the
      // sanitized tags from fields.
      QueuedItem item{client_id,       category,       input.rating, masked,
                      input.include_diagnostics,      fields.screen, fields.app_mode,
                      now_ms,          1,              outcome.message};
      TAV_ASSIGN(std::size_t size, queue.enqueue(item));
      return SubmitResult{"queued", std::nullopt, client_id, true, false, size, outcome.message};
    }
    case K::rejected:
    case K::failed:
      break;
  }
  // Rejected and failed outcomes always carry an error from post_payload; it is returned and
  // nothing is queued.
  return fail(*outcome.error);
}

Result<NameMask> names_to_mask(IndexDb& db) {
  // Every roster name is masked, plus the account's real name when the platform reports one.
  TAV_ASSIGN(std::vector<std::string> names, db.roster_names());
  if (auto real = platform::account_real_name()) names.push_back(*real);
  return NameMask(names);
}

}  // namespace tav::feedback
