// A local HTTPS server on 127.0.0.1 with a certificate from the test CA, for
// the feedback and update services: the test registers its routes on
// `routes()` before `start()`, and the server records every request.
#pragma once

#include <httplib.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/test_ca.h"

namespace tav::testing {

class HttpsServer {
 public:
  explicit HttpsServer(const ServerCert& cert);
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  httplib::SSLServer& routes() { return server_; }
  // Binds and serves; returns once the server accepts connections.
  void start();
  // Stops serving (connections are then refused); start() may follow.
  void stop();

  std::string origin() const;  // https://127.0.0.1:<port>
  std::string host() const;    // 127.0.0.1:<port>

  struct Seen {
    std::string method, path, body;
    httplib::Headers headers;
  };
  std::vector<Seen> seen() const;

 private:
  httplib::SSLServer server_;
  int port_ = 0;
  bool bound_ = false;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<Seen> seen_;  // guarded by mutex_
};

}  // namespace tav::testing
