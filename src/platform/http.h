// The core's one HTTPS client, over libcurl. Every call makes a new handle and
// so a new connection: calls share only the trust store and may run on any
// thread at once. Only https:// addresses are reached. Certificates and host
// names are always checked, against the system store plus the one extra CA
// file the configuration may name; that store is loaded once and shared
// (rebuilt after a day). Redirects are not followed unless a call asks; the
// reply is capped; a cancel flag is watched throughout the transfer, so a
// cancel drops the connection at once. Nothing of a call is ever printed.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/fs.h"

namespace tav::platform {

// Trust beyond the system store. Only the build's own test executable sets
// it; the product trusts the system store alone.
struct TlsConfig {
  std::optional<Path> extra_ca_file;  // PEM, one or more certificates
};

struct HttpRequest {
  enum class Method { get, post } method = Method::get;
  std::string url;  // https:// only
  std::vector<std::pair<std::string, std::string>> headers;  // sent in this order
  std::string_view body;  // POST only; must stay valid during the call
  std::string content_type;  // POST only
};

struct HttpLimits {
  std::chrono::milliseconds connect_timeout{5000};
  std::chrono::milliseconds total_timeout{15000};
  // Reply bodies beyond this many bytes fail with too_large.
  std::uint64_t max_body = 8u << 20;
  // Follows up to 5 redirects, to https:// addresses only. The request's
  // headers go along to the new address, so a call that carries a secret in
  // a header must leave this off.
  bool follow_redirects = false;
  // Writes the reply body into this file (created or truncated) as it
  // arrives instead of keeping it in memory; the cap still applies. After a
  // failure the file may hold part of the body.
  std::optional<Path> body_file;
  // Sees every piece of the body as it arrives, before it is kept or
  // written (to hash a download while it streams to disk, say).
  std::function<void(std::string_view)> on_body;
  // Set from any thread to stop the call; seen within 20 ms.
  const std::atomic<bool>* cancel = nullptr;
};

struct HttpResponse {
  int status = 0;
  std::string body;  // empty when the body went to `body_file`
};

struct HttpError {
  enum class Kind {
    timeout,    // the connect or the total time limit passed
    network,    // no reply: name lookup, connection, TLS or certificate failure
    too_large,  // the reply body passed `max_body`
    cancelled,  // the cancel flag was set
    file,       // writing `body_file` failed
  } kind;
  std::string message;  // libcurl's or the file system's words, for diagnostics
};

using HttpOutcome = std::expected<HttpResponse, HttpError>;

// Sends one request and returns any reply, whatever its status.
HttpOutcome http_send(const HttpRequest& request, const HttpLimits& limits,
                      const TlsConfig& tls);

}  // namespace tav::platform
