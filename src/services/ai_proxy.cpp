/*
 * Checks an AI request, then either hands it to the command-line bridge or reads the provider key
 * and POSTs a hand-built JSON body to Gemini or OpenAI. The reply or failure becomes one AiAnswer
 * or AppError. `ask` runs on the command's thread: it reads consent and the allowance under the
 * database lock, registers a cancel flag, then starts `ask_blocking` on a worker. The worker
 * writes into a shared Outcome while `ask` polls it. Bodies are built as strings around the image,
 * so the large base64 buffer is moved into the body rather than copied.
 */
#include "services/ai_proxy.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "json.h"
#include "services/ai_keys.h"
#include "services/ai_requests.h"
#include "services/state.h"
#include "services/text.h"

namespace tav::ai {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxRequestIdBytes = 64;
constexpr std::size_t kMaxPromptChars = 8000;
// 8,388,608 base64 characters decode to 6,291,456 bytes (3 bytes per 4 characters), which is the 6
// MB named in the error message.
constexpr std::size_t kMaxImageChars = 8'388'608;
constexpr std::size_t kMaxModelBytes = 80;
constexpr std::uint64_t kMaxReplyBytes = 8u << 20;
constexpr auto kConnectLimit = 5s;
constexpr auto kWaitStep = 50ms;

// A retryable E_IO. It is the default result of a worker and stays in place when ask_blocking
// throws or no worker starts.
AppError worker_died() { return AppError{ErrorCode::E_IO, "Luồng gọi AI bị dừng", true, {}}; }

// 1–80 bytes of ASCII letters, digits and "-._:/", not starting with '-'.
bool valid_model(std::string_view model) {
  // The loop never exits early; once any character fails, `ok` stays false. "-gpt" fails on its
  // first byte, while "gemini-1.5-pro" passes.
  bool ok = !model.empty() && model.size() <= kMaxModelBytes && model.front() != '-';
  for (char c : model)
    ok = ok && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '.' || c == '_' || c == ':' || c == '/');
  return ok;
}

// The image's base64 without a data-URL header (everything up to and
// including the first comma).
std::string_view image_payload(std::string_view image) {
  std::size_t comma = image.find(',');
  // "data:image/png;base64,AAAA" yields "AAAA"; a string with no comma is taken whole as base64.
  return comma == std::string_view::npos ? image : image.substr(comma + 1);
}

// Bytes a provider body needs beyond its image: the members' names, the
// model and the prompt, each escaped character taking at most six bytes.
std::size_t body_room(std::size_t prompt_bytes) {
  // The prompt is capped at 8000 characters, which is at most 32000 UTF-8 bytes, so larger byte
  // counts are clamped. The 1024 covers the fixed member names and the model. A 100-byte prompt
  // gives 6*100+1024 = 1624.
  return 6 * std::min(prompt_bytes, kMaxPromptChars * 4) + 1024;
}

// Printable ASCII other than '"' and '\\' stands in a JSON string as it is.
bool json_plain(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; });
}

// `head`, the image's payload as a JSON string after `prefix`, then `tail`.
// Base64 needs no escaping, so the image's own buffer becomes the body: its
// data-URL header is replaced in place and no second copy of it is made
// (given the room `image_with_room` leaves).
std::string body_around(std::string_view head, std::string_view prefix, std::string image,
                        std::string_view tail) {
  std::string_view payload = image_payload(image);
  std::string body;
  if (json_plain(payload)) {
    // Swaps the header and its comma (image.size() - payload.size() bytes) for head, the opening
    // quote and prefix. When there is no comma, nothing is removed and these are inserted at the
    // front.
    image.replace(0, image.size() - payload.size(), std::string(head) + '"' + std::string(prefix));
    body = std::move(image);
    body += '"';
  } else {
    // This path handles a payload with characters that need escaping. It builds a fresh body with
    // the payload escaped, then slides prefix in after the opening quote that append_json_string
    // wrote.
    body = head;
    std::size_t at = body.size() + 1;  // after the string's opening quote
    append_json_string(body, payload);
    body.insert(at, prefix);
  }
  body += tail;
  return body;
}

// The first `reason` among the error's details, as Gemini sends them:
// {"error":{"details":[{"reason":"API_KEY_INVALID",…}]}}.
std::string error_reason(const std::string& body) {
  nlohmann::json reply = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  const nlohmann::json* details = nullptr;
  if (reply.is_object() && reply.contains("error") && reply["error"].is_object() &&
      reply["error"].contains("details"))
    details = &reply["error"]["details"];
  if (!details || !details->is_array()) return "";
  for (const auto& d : *details)
    if (d.is_object() && d.contains("reason") && d["reason"].is_string())
      return d["reason"].get<std::string>();
  return "";
}

// The value at `pointer`, or null when the path is missing or crosses a
// value of another type.
nlohmann::json at_pointer(const nlohmann::json& reply, const char* pointer) {
  nlohmann::json::json_pointer p(pointer);
  return reply.contains(p) ? reply.at(p) : nlohmann::json();
}

AppError timeout_error(std::chrono::seconds limit) {
  return AppError{ErrorCode::E_TIMEOUT,
                  "AI không trả lời trong " + std::to_string(limit.count()) + " giây", true, {}};
}

// Checks 1–5 of a request, the same for every provider.
Status check_request(bool consent_granted, const AiRequest& req) {
  if (!consent_granted)
    return fail(AppError{ErrorCode::E_CONSENT,
                         "Bạn cần đồng ý gửi ảnh vùng chọn tới nhà cung cấp AI trước", false, {}});
  // The request id is measured in bytes (1–64), the prompt in characters, and the image in base64
  // characters.
  if (req.request_id.empty() || req.request_id.size() > kMaxRequestIdBytes)
    return fail(AppError::input("Mã yêu cầu AI không hợp lệ"));
  if (text::char_count(req.prompt) > kMaxPromptChars)
    return fail(AppError::make(ErrorCode::E_TOO_LARGE, "Câu hỏi quá dài"));
  if (req.image_png_base64 && req.image_png_base64->size() > kMaxImageChars)
    return fail(AppError::make(ErrorCode::E_TOO_LARGE, "Ảnh gửi AI vượt 6 MB"));
  if (!valid_model(req.model)) return fail(AppError::input("Tên model không hợp lệ"));
  return {};
}

Result<AiAnswer> ask_cli(const AiContext& ctx, const AiRequest& req,
                         const std::atomic<bool>& cancel) {
  // This is checked before the bridge is called, so an image request to a subscription tool fails
  // without starting any process.
  if (req.image_png_base64)
    return fail(AppError{ErrorCode::E_UNSUPPORTED,
                         "Gói đăng ký chưa nhận ảnh vùng chọn; hãy dùng khoá Gemini hoặc OpenAI "
                         "cho câu hỏi kèm ảnh",
                         false,
                         {}});
  auto start = Clock::now();
  TAV_ASSIGN(std::string text,
             ctx.cli->ask(req.provider, req.model, req.request_id, req.prompt, cancel));
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  return AiAnswer{std::move(text), req.provider, req.model, ms};
}

// The stored key, when it may go into a header.
Result<std::string> usable_key(platform::SecretStore& secrets, std::string_view provider) {
  TAV_ASSIGN(std::string account, platform::byok_account(provider));
  TAV_ASSIGN(auto key, secrets.get(account));
  // A missing key and a stored key that fails ai_keys::usable give the same non-retryable
  // E_NO_KEY.
  if (!key || !ai_keys::usable(*key))
    return fail(AppError{ErrorCode::E_NO_KEY, "Chưa có khoá API cho nhà cung cấp này", false, {}});
  return std::move(*key);
}

}  // namespace

nlohmann::ordered_json to_json(const AiAnswer& a) {
  nlohmann::ordered_json out;
  out["text"] = a.text;
  out["provider"] = a.provider;
  out["model"] = a.model;
  out["latencyMs"] = a.latency_ms;
  return out;
}

std::expected<nlohmann::json, HttpFailure> CurlHttpClient::post_json(
    const HttpCall& call, const std::atomic<bool>& cancel) const {
  using K = HttpFailure::Kind;
  platform::HttpRequest request{.method = platform::HttpRequest::Method::post,
                                .url = call.url,
                                .headers = call.headers,
                                .body = call.body,
                                .content_type = "application/json"};
  platform::HttpLimits limits{.connect_timeout = kConnectLimit,
                              .total_timeout = call.timeout,
                              .max_body = kMaxReplyBytes,
                              .cancel = &cancel};
  auto reply = platform::http_send(request, limits, tls_);
  if (!reply) {
    // Each platform error kind maps to one failure. A reply over kMaxReplyBytes (too_large)
    // becomes bad_body, and file errors become network.
    switch (reply.error().kind) {
      case platform::HttpError::Kind::timeout: return std::unexpected(HttpFailure{K::timeout});
      case platform::HttpError::Kind::cancelled: return std::unexpected(HttpFailure{K::cancelled});
      case platform::HttpError::Kind::too_large: return std::unexpected(HttpFailure{K::bad_body});
      case platform::HttpError::Kind::network:
      case platform::HttpError::Kind::file: return std::unexpected(HttpFailure{K::network});
    }
  }
  // A status of 400 or more wins over the body. The body is read only for an error reason, and an
  // unparsable body simply gives no reason.
  if (reply->status >= 400)
    return std::unexpected(HttpFailure{K::status, reply->status, error_reason(reply->body)});
  nlohmann::json json = nlohmann::json::parse(reply->body, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) return std::unexpected(HttpFailure{K::bad_body});
  return json;
}

std::chrono::seconds timeout_for(std::string_view provider) {
  return ai_cli::is_cli(provider) ? 120s : 15s;
}

Result<HttpCall> build_call(AiRequest req, std::string_view key, const Peers& peers) {
  HttpCall call;
  // The body is `head`, then the image as a JSON string after `prefix`,
  // then `tail`. Members in ascending order of their names, as everywhere in
  // the core.
  std::string head, tail;
  std::string_view prefix;
  const bool image = req.image_png_base64.has_value();
  if (req.provider == "gemini") {
    // The model goes into the path as it is. When the call comes through ask_blocking,
    // check_request has already limited it to letters, digits and "-._:/".
    call.url = peers.gemini + "/v1beta/models/" + req.model + ":generateContent";
    call.headers = {{"x-goog-api-key", std::string(key)}};
    head = R"({"contents":[{"parts":[{"text":)";
    append_json_string(head, req.prompt);
    if (image) {
      head += R"(},{"inline_data":{"data":)";
      tail = R"(,"mime_type":"image/png"})";
    }
    // With prompt "hi" and image "AAAA", head, the quoted payload and tail give
    // {"contents":[{"parts":[{"text":"hi"},{"inline_data":{"data":"AAAA","mime_type":"image/png"}}],"role":"user"}]}.
    // Without an image, the text part closes straight into "role".
    tail += R"(}],"role":"user"}]})";
  } else if (req.provider == "openai") {
    call.url = peers.openai + "/v1/chat/completions";
    call.headers = {{"Authorization", "Bearer " + std::string(key)}};
    head = R"({"messages":[{"content":[{"text":)";
    append_json_string(head, req.prompt);
    head += R"(,"type":"text"})";
    if (image) {
      head += R"(,{"image_url":{"url":)";
      // OpenAI takes a full data URL, but the payload has lost its header, so a PNG header is put
      // back in front of it.
      prefix = "data:image/png;base64,";
      tail = R"(},"type":"image_url"})";
    }
    tail += R"(],"role":"user"}],"model":)";
    append_json_string(tail, req.model);
    tail += '}';
  } else {
    return fail(AppError::input("Nhà cung cấp AI không được hỗ trợ"));
  }
  // Without an image the body is just head and tail, for example
  // {"messages":[{"content":[{"text":"hi","type":"text"}],"role":"user"}],"model":"m"}.
  call.body = image ? body_around(head, prefix, std::move(*req.image_png_base64), tail)
                    : head + tail;
  call.timeout = 15s;
  return call;
}

std::string image_with_room(std::string_view image, std::size_t prompt_bytes) {
  std::string copy;
  // Capacity is reserved before the copy, so the buffer has the room body_around needs to swap the
  // short header for head and append the tail around the payload.
  copy.reserve(image.size() + body_room(prompt_bytes));
  copy = image;
  return copy;
}

AppError map_failure(const HttpFailure& failure) {
  using K = HttpFailure::Kind;
  switch (failure.kind) {
    // The 15 s matches the total timeout build_call sets. The command-line path never produces an
    // HttpFailure.
    case K::timeout: return timeout_error(15s).with_num("timeoutSec", 15);
    case K::network:
      return AppError{ErrorCode::E_NETWORK, "Không kết nối được tới nhà cung cấp AI", true, {}};
    case K::bad_body:
      return AppError{ErrorCode::E_PROVIDER, "Kết quả AI sai định dạng", true, {}};
    case K::cancelled: return cancelled_error();
    case K::status: break;
  }
  // Gemini answers a wrong key with 400 and this reason rather than 401.
  bool rejected_key = failure.status == 401 || failure.status == 403 ||
                      (failure.status == 400 && failure.reason == "API_KEY_INVALID");
  // Every rejected-key case reports status 401, even when the provider sent 403 or 400, and none
  // of them is retryable.
  if (rejected_key)
    return AppError{ErrorCode::E_NO_KEY, "Khoá API bị từ chối, hãy kiểm tra lại trong Cài đặt AI",
                    false, {}}
        .with_num("status", 401);
  // A 429 stays E_PROVIDER and is retryable, with its own message. Any other status keeps its own
  // number.
  if (failure.status == 429)
    return AppError{ErrorCode::E_PROVIDER, "Nhà cung cấp AI báo vượt hạn mức", true, {}}.with_num(
        "status", 429);
  return AppError{ErrorCode::E_PROVIDER, "Nhà cung cấp AI báo lỗi", true, {}}.with_num(
      "status", failure.status);
}

Result<std::string> parse_answer(std::string_view provider, const nlohmann::json& reply) {
  std::string answer;
  bool found = false;
  if (provider == "gemini") {
    // All text parts of the first candidate are concatenated, and parts without text, such as
    // inline data, are skipped. An empty parts array counts as found but then fails the blank
    // test.
    nlohmann::json parts = at_pointer(reply, "/candidates/0/content/parts");
    if (parts.is_array()) {
      found = true;
      for (const auto& part : parts)
        if (part.is_object() && part.contains("text") && part["text"].is_string())
          answer += part["text"].get<std::string>();
    }
  } else {
    // Any provider other than Gemini is read as OpenAI: the first choice's message content, which
    // must be a string.
    nlohmann::json content = at_pointer(reply, "/choices/0/message/content");
    if (content.is_string()) {
      found = true;
      answer = content.get<std::string>();
    }
  }
  if (!found || text::trim(answer).empty())
    return fail(AppError{ErrorCode::E_PROVIDER, "Nhà cung cấp AI trả kết quả rỗng", true, {}});
  return answer;
}

Result<AiAnswer> ask_blocking(bool consent_granted, const AiContext& ctx, AiRequest req,
                              const std::atomic<bool>& cancel) {
  TAV_TRY(check_request(consent_granted, req));
  if (ai_cli::is_cli(req.provider)) return ask_cli(ctx, req, cancel);
  TAV_ASSIGN(std::string key, usable_key(*ctx.secrets, req.provider));
  // Cancel is checked before the network call and again after a successful reply. A request
  // cancelled while its reply was arriving therefore still returns cancelled.
  if (cancel.load()) return fail(cancelled_error());
  // These are copied before req is moved into build_call, which consumes the request and its
  // image.
  std::string provider = req.provider, model = req.model;
  // The image becomes the call's body in place: it is not held twice.
  TAV_ASSIGN(HttpCall call, build_call(std::move(req), key, ctx.peers));
  auto start = Clock::now();
  auto reply = ctx.http->post_json(call, cancel);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  if (!reply) return fail(map_failure(reply.error()));
  if (cancel.load()) return fail(cancelled_error());
  TAV_ASSIGN(std::string text, parse_answer(provider, *reply));
  return AiAnswer{std::move(text), std::move(provider), std::move(model), ms};
}

Result<AiAnswer> ask(AppState& state, AiRequest req) {
  std::int64_t now = now_ms();
  bool consent = false;
  {
    // The DbGuard lives only in this block, so the database lock is released before the worker
    // starts and the wait begins.
    TAV_ASSIGN(DbGuard db, state.db());
    TAV_ASSIGN(consent, ai_keys::consent_granted(*db));
    // Counted before any member is checked: a request refused later still
    // uses its unit. Without consent nothing is counted.
    if (consent) TAV_TRY(state.ai_limiter.check_and_consume(*db, now));
  }
  // From here on every path reaches cancels.finish, which gets this id and flag back.
  TAV_ASSIGN(CancelFlag flag, state.cancels.add(req.request_id));
  const std::string id = req.request_id;
  const std::chrono::seconds limit = timeout_for(req.provider);

  // What the worker hands back; shared, so an abandoned worker writes into
  // its own copy rather than this call's frame.
  struct Outcome {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<Result<AiAnswer>> result;  // guarded by mutex
  };
  auto outcome = std::make_shared<Outcome>();
  AiContext ctx{state.secrets, std::make_shared<CurlHttpClient>(state.peers.tls),
                state.cli_tools, state.peers};
  // The worker owns copies of ctx, the request, the flag and the shared outcome. `ask` can
  // therefore return on cancel or timeout while the worker keeps running and later writes only
  // into Outcome.
  bool started = state.ai_workers.start(
      flag, [ctx = std::move(ctx), req = std::move(req), flag, outcome, consent]() mutable {
        Result<AiAnswer> result = fail(worker_died());
        try {
          result = ask_blocking(consent, ctx, std::move(req), *flag);
        } catch (...) {
        }
        std::lock_guard<std::mutex> l(outcome->mutex);
        outcome->result = std::move(result);
        outcome->done.notify_all();
      });

  // If the worker pool refuses the task, the result stays worker_died and no wait happens.
  Result<AiAnswer> result = fail(worker_died());
  if (started) {
    auto start = Clock::now();
    std::unique_lock<std::mutex> l(outcome->mutex);
    for (;;) {
      // Cancel is tested before the result, so a cancel that arrives together with an answer still
      // returns cancelled.
      if (flag->load()) {
        result = fail(cancelled_error());
        break;
      }
      // The wait budget is the provider's limit plus one second: 16 s for HTTP, 121 s for a tool.
      // On expiry the flag is set, so the worker's HTTP call or tool run sees a cancel.
      if (Clock::now() - start > limit + 1s) {
        flag->store(true);
        result = fail(timeout_error(limit));
        break;
      }
      if (outcome->result) {
        result = std::move(*outcome->result);
        break;
      }
      // wait_for releases the mutex while it sleeps, so the worker can store its result. Waking
      // every 50 ms re-checks the cancel flag and the deadline even when no notification comes.
      outcome->done.wait_for(l, kWaitStep);
    }
  }
  state.cancels.finish(id, flag);
  return result;
}

}  // namespace tav::ai
