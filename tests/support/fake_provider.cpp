/*
 * Runs an HTTPS server on a loopback port with two POST routes, one per provider protocol, both
 * served by handle(). handle() records each request and refuses it with 400 and a reason when the
 * key placement, content type or body shape is off. Otherwise it answers with the next queued text
 * or the reply chosen by play(). Tests read seen() and refusals() and block in wait_stalling or
 * wait_closed; these share mutex_ with the handlers, and changed_ wakes the waiters when a stall
 * counter moves. The constructor starts the server thread and the destructor stops and joins it.
 */
#include "support/fake_provider.h"

#include <signal.h>
#include <sys/socket.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

namespace tav::testing {
namespace {

using nlohmann::json;

// Why a Gemini body differs from {"contents":[{"role":"user","parts":[…]}]}.
std::string gemini_shape(const json& body) {
  // The checks run from the outside in and name the first mismatch; an empty string means the body
  // is accepted. A body that failed to parse is a discarded value, not an object, so it reports
  // "members".
  if (!body.is_object() || body.size() != 1 || !body.contains("contents")) return "members";
  const json& contents = body["contents"];
  if (!contents.is_array() || contents.size() != 1) return "contents";
  const json& turn = contents[0];
  // The turn must have exactly two members, with role "user".
  if (!turn.is_object() || turn.size() != 2 || turn.value("role", "") != "user") return "role";
  const json& parts = turn["parts"];
  // One text part, optionally followed by a single part holding inline_data with mime_type
  // image/png and a string data.
  if (!parts.is_array() || parts.empty() || parts.size() > 2) return "parts";
  if (parts[0].size() != 1 || !parts[0].contains("text") || !parts[0]["text"].is_string())
    return "text part";
  if (parts.size() == 2) {
    const json& image = parts[1].value("inline_data", json());
    if (parts[1].size() != 1 || !image.is_object() || image.size() != 2 ||
        image.value("mime_type", "") != "image/png" || !image.contains("data") ||
        !image["data"].is_string())
      return "image part";
  }
  return "";
}

// Why an OpenAI body differs from {"model":…,"messages":[{"role":"user","content":[…]}]}.
std::string openai_shape(const json& body) {
  // The body must hold exactly two members: model, which must be a string, and messages.
  if (!body.is_object() || body.size() != 2 || !body.contains("model") ||
      !body["model"].is_string() || !body.contains("messages"))
    return "members";
  const json& messages = body["messages"];
  if (!messages.is_array() || messages.size() != 1) return "messages";
  const json& message = messages[0];
  if (!message.is_object() || message.size() != 2 || message.value("role", "") != "user")
    return "role";
  const json& content = message["content"];
  if (!content.is_array() || content.empty() || content.size() > 2) return "content";
  if (content[0].size() != 2 || content[0].value("type", "") != "text" ||
      !content[0].contains("text") || !content[0]["text"].is_string())
    return "text part";
  if (content.size() == 2) {
    // The image part must be exactly
    // {"type":"image_url","image_url":{"url":"data:image/png;base64,…"}}.
    const json& image = content[1].value("image_url", json());
    if (content[1].size() != 2 || content[1].value("type", "") != "image_url" ||
        !image.is_object() || image.size() != 1 ||
        !image.value("url", "").starts_with("data:image/png;base64,"))
      return "image part";
  }
  return "";
}

// The usage numbers are fixed: 12 prompt tokens plus 5 candidate tokens make 17 in total.
json gemini_answer(const json& parts, const std::string& model) {
  return {{"candidates",
           {{{"content", {{"parts", parts}, {"role", "model"}}},
             {"finishReason", "STOP"},
             {"index", 0}}}},
          {"usageMetadata",
           {{"promptTokenCount", 12}, {"candidatesTokenCount", 5}, {"totalTokenCount", 17}}},
          {"modelVersion", model}};
}

json openai_answer(const std::string& text, const std::string& model) {
  return {{"id", "chatcmpl-test"},
          {"object", "chat.completion"},
          {"created", 1700000000},
          {"model", model},
          {"choices",
           {{{"index", 0},
             {"message", {{"role", "assistant"}, {"content", text}, {"refusal", nullptr}}},
             {"logprobs", nullptr},
             {"finish_reason", "stop"}}}},
          {"usage", {{"prompt_tokens", 12}, {"completion_tokens", 5}, {"total_tokens", 17}}}};
}

// A Gemini 400 carries an ErrorInfo detail with reason API_KEY_INVALID, and other Gemini statuses
// get an UNAVAILABLE body. The OpenAI body sets code invalid_api_key only for 401 and null
// otherwise.
json error_body(int status, bool gemini) {
  if (gemini) {
    json e = {{"code", status},
              {"message", status == 400 ? "API key not valid. Please pass a valid API key."
                                        : "The service is not available."},
              {"status", status == 400 ? "INVALID_ARGUMENT" : "UNAVAILABLE"}};
    if (status == 400)
      e["details"] = {{{"@type", "type.googleapis.com/google.rpc.ErrorInfo"},
                       {"reason", "API_KEY_INVALID"},
                       {"domain", "googleapis.com"},
                       {"metadata", {{"service", "generativelanguage.googleapis.com"}}}}};
    return {{"error", e}};
  }
  return {{"error",
           {{"message", "The request failed."},
            {"type", status == 401 ? "invalid_request_error" : "server_error"},
            {"param", nullptr},
            {"code", status == 401 ? json("invalid_api_key") : json()}}}};
}

}  // namespace

FakeProvider::FakeProvider(const ServerCert& cert, std::string key)
    : key_(std::move(key)), server_(cert.cert.get(), cert.key.get()) {
  // A TLS write to a client that has gone must fail, not end the process.
  signal(SIGPIPE, SIG_IGN);
  // Replies go out as written, as a provider's front ends send them: with
  // Nagle's rule the body waits for the client's delayed ACK of the head,
  // 40 ms on every question.
  server_.set_tcp_nodelay(true);
  // Room for many stalled replies at once.
  server_.new_task_queue = [] { return new httplib::ThreadPool(32); };
  // The model name in the path is captured as req.matches[1], and handle() returns it as the
  // answer's modelVersion.
  server_.Post(R"(/v1beta/models/([^/]+):generateContent)",
               [this](const httplib::Request& req, httplib::Response& res) { handle(req, res, true); });
  server_.Post("/v1/chat/completions",
               [this](const httplib::Request& req, httplib::Response& res) { handle(req, res, false); });
  int listening = -1;
  // The hook runs while bind_to_any_port sets up the listening socket, so `listening` ends up
  // holding its descriptor for the second listen() call below.
  server_.set_socket_options([&listening](socket_t sock) {
    httplib::default_socket_options(sock);
    listening = sock;
  });
  port_ = server_.bind_to_any_port("127.0.0.1");
  // Like a real provider, take a burst of connections at once: the library
  // listens with a backlog of 5, and a connection beyond it waits for a SYN
  // retransmit, a whole second.
  if (listening >= 0) ::listen(listening, SOMAXCONN);
  // Restores the default hook, so the lambda that refers to the local `listening` is not kept past
  // this constructor.
  server_.set_socket_options(httplib::default_socket_options);
  // listen_after_bind blocks in the server thread. The loop below waits until the server is
  // running, so base_url() can be used as soon as the constructor returns.
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeProvider::~FakeProvider() {
  // stopping_ is set before stop() so that each stall loop ends and its worker can finish. join
  // then waits for listen_after_bind to return.
  stopping_ = true;
  server_.stop();
  thread_.join();
}

std::string FakeProvider::base_url() const { return "https://127.0.0.1:" + std::to_string(port_); }

// This applies to calls that arrive afterwards; a call already in handle() keeps the play it
// copied.
void FakeProvider::play(Play p, std::chrono::milliseconds delay) {
  std::lock_guard<std::mutex> l(mutex_);
  play_ = p;
  delay_ = delay;
}

// Returns a copy taken under the lock, so the caller can read it while calls keep arriving.
std::vector<FakeProvider::Seen> FakeProvider::seen() const {
  std::lock_guard<std::mutex> l(mutex_);
  return seen_;
}

std::vector<std::string> FakeProvider::refusals() const {
  std::lock_guard<std::mutex> l(mutex_);
  return refusals_;
}

// The predicate is evaluated with mutex_ held, so it may read the guarded counters. The result is
// the predicate's value when the wait ends, false if `limit` passed first.
bool FakeProvider::wait_until(std::chrono::milliseconds limit, const std::function<bool()>& done) {
  std::unique_lock<std::mutex> l(mutex_);
  return changed_.wait_for(l, limit, done);
}

bool FakeProvider::wait_stalling(int n, std::chrono::milliseconds limit) {
  return wait_until(limit, [&] { return stalling_ >= n; });
}

bool FakeProvider::wait_closed(int n, std::chrono::milliseconds limit) {
  return wait_until(limit, [&] { return closed_ >= n; });
}

void FakeProvider::queue(std::string text) {
  std::lock_guard<std::mutex> l(mutex_);
  queued_.push_back(std::move(text));
}

// Every call is recorded first, refused or not. play_ and delay_ are copied under the lock, so the
// reply stays consistent if play() changes them meanwhile.
void FakeProvider::handle(const httplib::Request& req, httplib::Response& res, bool gemini) {
  Play play;
  std::chrono::milliseconds delay;
  std::optional<std::string> queued;
  {
    std::lock_guard<std::mutex> l(mutex_);
    seen_.push_back({req.method, req.target, req.body, req.headers});
    play = play_;
    delay = delay_;
  }
  // Parsing without exceptions turns a malformed body into a discarded value, which the shape
  // checks then refuse.
  json body = json::parse(req.body, nullptr, false);
  std::string problem;
  // The checks stop at the first problem, in this order: the key in the target or any query
  // string; the content type; the key header of the protocol, where the other protocol's header
  // must be absent; the body shape.
  if (req.target.find(key_) != std::string::npos || req.target.find('?') != std::string::npos)
    problem = "key in the address";
  else if (!req.get_header_value("Content-Type").starts_with("application/json"))
    problem = "content type";
  else if (gemini && (req.get_header_value("x-goog-api-key") != key_ || req.has_header("Authorization")))
    problem = "key header";
  else if (!gemini && (req.get_header_value("Authorization") != "Bearer " + key_ ||
                       req.has_header("x-goog-api-key")))
    problem = "key header";
  else
    problem = gemini ? gemini_shape(body) : openai_shape(body);
  if (!problem.empty()) {
    {
      std::lock_guard<std::mutex> l(mutex_);
      refusals_.push_back(problem);
    }
    res.status = 400;
    res.set_content(problem, "text/plain");
    return;
  }

  {
    // Only an accepted call takes a queued answer.
    std::lock_guard<std::mutex> l(mutex_);
    // Queued texts take precedence over play and are used one per accepted call, in queue order.
    if (!queued_.empty()) {
      queued = std::move(queued_.front());
      queued_.pop_front();
    }
  }
  // Gemini's model comes from the path. OpenAI's comes from the body, which openai_shape has
  // already checked to be a string.
  std::string model = gemini ? req.matches[1].str() : body["model"].get<std::string>();
  auto answer = [&](const std::string& text) {
    return gemini ? gemini_answer({{{"text", text}}}, model) : openai_answer(text, model);
  };
  auto reply = [&](int status, const json& j) {
    res.status = status;
    res.set_content(j.dump(), "application/json; charset=UTF-8");
  };
  if (queued) return reply(200, answer(*queued));
  switch (play) {
    case Play::answer: return reply(200, answer(kAnswer));
    case Play::gemini_parts:
      // The middle part has no text member and sits between two text parts.
      return reply(200, gemini_answer({{{"text", "a"}}, {{"x", 1}}, {{"text", "b"}}}, model));
    case Play::blank: return reply(200, answer(" \n\t "));
    case Play::status_401: return reply(401, error_body(401, gemini));
    case Play::status_403: return reply(403, error_body(403, gemini));
    // This always uses Gemini's error shape, even on the OpenAI route.
    case Play::key_invalid: return reply(400, error_body(400, true));
    case Play::status_429: return reply(429, error_body(429, gemini));
    case Play::status_500: return reply(500, error_body(500, gemini));
    case Play::html:
      res.set_content("<!DOCTYPE html><html><body>Đăng nhập</body></html>", "text/html");
      return;
    // 9u << 20 is 9 × 1,048,576 = 9,437,184 characters of text inside the JSON answer.
    case Play::oversize: return reply(200, answer(std::string(9u << 20, 'x')));
    case Play::stall: return stall(res);
    case Play::slow:
      // The sleep holds one of the pool's threads for `delay`.
      std::this_thread::sleep_for(delay);
      return reply(200, answer(kAnswer));
  }
}

// Sends the headers, then a space (JSON's leading white space) every 10 ms
// until the client goes away, which the failed write tells.
void FakeProvider::stall(httplib::Response& res) {
  {
    // stalling_ counts the stalled replies that have started, and notify_all lets wait_stalling
    // see the new count.
    std::lock_guard<std::mutex> l(mutex_);
    ++stalling_;
  }
  changed_.notify_all();
  // The provider keeps writing inside a single call. Returning false ends the response, either
  // when a write fails (after counting it in closed_) or once the destructor sets stopping_.
  res.set_chunked_content_provider("application/json", [this](size_t, httplib::DataSink& sink) {
    while (!stopping_) {
      if (!sink.write(" ", 1)) {
        {
          std::lock_guard<std::mutex> l(mutex_);
          ++closed_;
        }
        changed_.notify_all();
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  });
}

}  // namespace tav::testing
