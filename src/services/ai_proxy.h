// The AI request proxy: one question from the front end becomes one HTTPS
// request to OpenAI (chat completions) or Google Gemini (generate content)
// with the teacher's own key, or one run of a local command-line tool, and
// comes back as one answer or one precise AppError.
//
// `ask` is the waiting side, run by the command: it checks consent and
// counts the request against the allowance under the database lock, then
// starts `ask_blocking` on a thread of its own and waits for it, for a
// cancel, or for the wait budget to run out, whichever comes first. The key
// leaves the keychain only into the request's header.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "error.h"
#include "platform/http.h"
#include "platform/secrets.h"
#include "services/ai_cli.h"
#include "services/peers.h"

namespace tav {
class AppState;
}

namespace tav::ai {

struct AiRequest {
  std::string request_id;
  std::string provider;
  std::string model;
  std::string action_kind;  // carried, not interpreted
  std::string prompt;
  std::optional<std::string> image_png_base64;
};

struct AiAnswer {
  std::string text;
  std::string provider;
  std::string model;
  std::int64_t latency_ms = 0;
};
nlohmann::ordered_json to_json(const AiAnswer& a);

// One prepared provider request.
struct HttpCall {
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::milliseconds timeout{15000};
  std::string body;  // JSON text
};

// Why a provider call produced no JSON.
struct HttpFailure {
  enum class Kind { timeout, network, status, bad_body, cancelled } kind;
  int status = 0;      // Kind::status: the reply's status (400 or more)
  std::string reason;  // Kind::status: the first error reason the body names, if any
};

// The one network operation of the proxy; an interface so that the logic
// can run against a substitute.
class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // POSTs the call's body as application/json. A reply below 400 must be
  // JSON (else bad_body); 400 or more is `status`, whatever the body.
  virtual std::expected<nlohmann::json, HttpFailure> post_json(
      const HttpCall& call, const std::atomic<bool>& cancel) const = 0;
};

// The production client: a new connection per call, connect limit 5 s,
// replies capped at 8 MiB, never following a redirect (it would carry the
// key's header to another host). Stateless.
class CurlHttpClient final : public HttpClient {
 public:
  explicit CurlHttpClient(platform::TlsConfig tls) : tls_(std::move(tls)) {}
  std::expected<nlohmann::json, HttpFailure> post_json(
      const HttpCall& call, const std::atomic<bool>& cancel) const override;

 private:
  platform::TlsConfig tls_;
};

// 120 s for the command-line providers, 15 s for the others.
std::chrono::seconds timeout_for(std::string_view provider);

// The provider request for "gemini" or "openai" (else E_INPUT "Nhà cung cấp
// AI không được hỗ trợ"): the key only in its header, never in the address.
// The request's image buffer becomes the body, without a copy when it has
// the room `image_with_room` leaves.
Result<HttpCall> build_call(AiRequest req, std::string_view key, const Peers& peers);
// A copy of a request's image with room for the provider body around it.
std::string image_with_room(std::string_view image, std::size_t prompt_bytes);
AppError map_failure(const HttpFailure& failure);
// The answer text, untrimmed; E_PROVIDER "Nhà cung cấp AI trả kết quả rỗng"
// when it is missing or blank.
Result<std::string> parse_answer(std::string_view provider, const nlohmann::json& reply);

// Everything a worker uses, owned by the worker, so that it may outlive the
// waiting side that started it.
struct AiContext {
  std::shared_ptr<platform::SecretStore> secrets;
  std::shared_ptr<const HttpClient> http;
  std::shared_ptr<ai_cli::CliTools> cli;
  Peers peers;
};

// The whole request, on a worker: the request's checks in order, then the
// command-line bridge or the keychain and the provider call. Takes the
// request, whose image becomes the provider body.
Result<AiAnswer> ask_blocking(bool consent_granted, const AiContext& ctx, AiRequest req,
                              const std::atomic<bool>& cancel);

// The waiting side of `ai_ask`.
Result<AiAnswer> ask(AppState& state, AiRequest req);

}  // namespace tav::ai
