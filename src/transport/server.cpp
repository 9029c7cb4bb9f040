#include "transport/server.h"

#include <charconv>

#include "platform/bundle.h"
#include "platform/crypto.h"

namespace tav::transport {

const char* const kContentSecurityPolicy =
    "default-src 'self'; "
    "script-src 'self' 'unsafe-inline' blob:; "
    "style-src 'self' 'unsafe-inline'; "
    "font-src 'self' blob: data:; "
    "img-src 'self' https: data: blob:; "
    "media-src 'self' blob: data:; "
    "worker-src 'self' blob:; "
    "connect-src 'self' ipc: http://ipc.localhost https://huggingface.co blob: data:; "
    "frame-src https:; "
    "object-src 'none'; "
    "base-uri 'self'";

namespace {

bool starts_with(std::string_view s, std::string_view prefix) { return s.starts_with(prefix); }

bool is_private_path(std::string_view path) {
  return starts_with(path, "/ipc/") || starts_with(path, "/transfer/");
}

// set_content without its copy: command replies may be megabytes.
void set_reply(httplib::Response& res, std::string&& body, const char* type) {
  res.body = std::move(body);
  res.set_header("Content-Type", type);
}

void refuse(httplib::Response& res, int status) {
  res.status = status;
  res.set_content("", "text/plain");
}

}  // namespace

// Command bodies are held in memory; transfer uploads go to files.
constexpr std::size_t kMaxIpcBody = 256u << 20;
constexpr std::size_t kMaxUpload = std::size_t{4} << 30;

Server::Server(commands::Dispatcher& dispatcher, std::string token, Transfer* transfer, Limits limits)
    : dispatcher_(dispatcher), token_(std::move(token)), body_budget_(limits.body_budget), http_(limits) {
  http_.set_default_headers({{"Content-Security-Policy", kContentSecurityPolicy},
                             {"X-Content-Type-Options", "nosniff"}});
  http_.set_payload_max_length(kMaxUpload);
  // Small replies go out at once instead of waiting on delayed ACKs, and a
  // page keeps its few connections open for many calls.
  http_.set_tcp_nodelay(true);
  http_.set_keep_alive_max_count(1000);
  http_.set_pre_routing_handler(
      [this](const httplib::Request& req, httplib::Response& res) { return check_request(req, res); });
  http_.Post(R"(/ipc/([^/]+))", [this](const httplib::Request& req, httplib::Response& res,
                                       const httplib::ContentReader& reader) {
    std::string body;
    std::string declared = req.get_header_value("Content-Length");
    std::size_t length = 0;
    std::from_chars(declared.data(), declared.data() + declared.size(), length);
    length = std::min(length, kMaxIpcBody) + kParsePadding;
    // The body counts against the shared budget until its command is answered.
    // A body over its limit or the budget is read and dropped.
    BudgetShare share(bodies_in_memory_, body_budget_);
    bool too_large = false, no_room = !share.hold(length);
    // Room for the whole body and the parser's padding at once: no regrowth,
    // and the arguments are parsed where they lie.
    if (!no_room) body.reserve(length);
    reader([&](const char* data, std::size_t len) {
      too_large = too_large || body.size() + len > kMaxIpcBody;
      no_room = no_room || !share.hold(body.size() + len + kParsePadding);
      if (!too_large && !no_room) body.append(data, len);
      return true;
    });
    if (too_large) return refuse(res, 413);
    if (no_room) {
      res.set_header("Retry-After", "1");
      return refuse(res, 503);
    }
    serve_ipc(req, std::move(body), res);
  });
  if (transfer) transfer->attach(http_);
  http_.Get(R"(/.*)",
            [this](const httplib::Request& req, httplib::Response& res) { serve_bundle(req, res); });
}

Result<int> Server::bind(int port) {
  bool ok = port == 0 ? (port_ = http_.bind_to_any_port("127.0.0.1")) > 0
                      : http_.bind_to_port("127.0.0.1", port_ = port);
  if (!ok)
    return fail(AppError::from_errno(EADDRINUSE).with_str("port", std::to_string(port)));
  http_.widen_backlog();
  return port_;
}

void Server::run() { http_.listen_after_bind(); }

void Server::stop() { http_.stop(); }

std::string Server::url() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/#k=" + token_;
}

httplib::Server::HandlerResponse Server::check_request(const httplib::Request& req,
                                                       httplib::Response& res) const {
  using HR = httplib::Server::HandlerResponse;
  // Nothing is compressed: on loopback it only costs time (the library's
  // brotli at its slowest setting took a minute for a 4 MiB list). The
  // request object is the server's own mutable one, passed here as const.
  const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
  bool priv = is_private_path(req.path);
  if (priv) res.set_header("Cache-Control", "no-store");
  std::string port = std::to_string(port_);
  std::string host = req.get_header_value("Host");
  if (host != "127.0.0.1:" + port && host != "localhost:" + port) {
    refuse(res, 403);
    return HR::Handled;
  }
  if (req.has_header("Origin")) {
    std::string origin = req.get_header_value("Origin");
    if (origin != "http://127.0.0.1:" + port && origin != "http://localhost:" + port) {
      refuse(res, 403);
      return HR::Handled;
    }
  }
  if (priv && !platform::equal_constant_time(req.get_header_value("x-tavella-token"), token_)) {
    refuse(res, 401);
    return HR::Handled;
  }
  return HR::Unhandled;
}

void Server::serve_ipc(const httplib::Request& req, std::string body, httplib::Response& res) {
  std::string content_type = req.get_header_value("Content-Type");
  // Incoming holds views: the name must outlive the dispatch, not be a temporary.
  std::string name = req.matches[1].str();
  commands::Incoming in{
      .name = name,
      .json_body = content_type.starts_with("application/json"),
      .body = std::move(body),
      .headers = [&req](std::string_view name) -> std::optional<std::string> {
        std::string key(name);
        if (!req.has_header(key)) return std::nullopt;
        return req.get_header_value(key);
      }};
  commands::Outcome out = dispatcher_.dispatch(std::move(in));
  switch (out.kind) {
    case commands::Outcome::not_found:
      res.status = 404;
      res.set_content("unknown command", "text/plain");
      break;
    case commands::Outcome::bad_request:
      res.status = 400;
      res.set_content(out.body, "text/plain; charset=utf-8");
      break;
    case commands::Outcome::json:
      set_reply(res, std::move(out.body), "application/json");
      break;
    case commands::Outcome::bytes:
      set_reply(res, std::move(out.body), "application/octet-stream");
      break;
    case commands::Outcome::error:
      res.status = 422;
      res.set_content(out.body, "application/json");
      break;
  }
}

void Server::serve_bundle(const httplib::Request& req, httplib::Response& res) const {
  std::string_view path = req.path;
  path.remove_prefix(1);
  if (path.empty()) path = "index.html";
  auto file = platform::bundle_file(path);
  if (!file) {
    res.status = 404;
    res.set_content("not found", "text/plain");
    return;
  }
  res.set_content(std::string(file->data), std::string(file->mime));
}

}  // namespace tav::transport
