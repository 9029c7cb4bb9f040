// The loopback HTTP transport: serves the embedded front end and one command
// per `POST /ipc/<name>`. Listens on 127.0.0.1 only. Every /ipc and /transfer
// request must carry the per-run token; a foreign Host (DNS rebinding) or
// Origin is refused; no CORS header is ever sent. Connections are held as
// transport/connections.h describes.
#pragma once

#include <httplib.h>

#include <atomic>
#include <string>

#include "commands/registry.h"
#include "transport/connections.h"
#include "transport/transfer.h"

namespace tav::transport {

// The policy every response carries.
extern const char* const kContentSecurityPolicy;

class Server {
 public:
  // `transfer`, when given, serves the /transfer routes.
  Server(commands::Dispatcher& dispatcher, std::string token, Transfer* transfer = nullptr,
         Limits limits = {});

  // Binds 127.0.0.1:`port` (0: an ephemeral port) and returns the port.
  Result<int> bind(int port);
  // Serves until stop(); returns when the listener has closed.
  void run();
  // Safe from any thread (and from a signal-waiting thread).
  void stop();

  int port() const { return port_; }
  const std::string& token() const { return token_; }
  std::string url() const;
  httplib::Server& http() { return http_; }
  std::size_t idle_connections() const { return http_.idle_connections(); }

 private:
  httplib::Server::HandlerResponse check_request(const httplib::Request& req,
                                                 httplib::Response& res) const;
  void serve_ipc(const httplib::Request& req, std::string body, httplib::Response& res);
  void serve_bundle(const httplib::Request& req, httplib::Response& res) const;

  commands::Dispatcher& dispatcher_;
  std::string token_;
  int port_ = 0;
  const std::size_t body_budget_;
  std::atomic<std::size_t> bodies_in_memory_{0};
  LoopbackHttp http_;
};

}  // namespace tav::transport
