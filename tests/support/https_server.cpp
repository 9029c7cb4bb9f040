#include "support/https_server.h"

#include <signal.h>

namespace tav::testing {

HttpsServer::HttpsServer(const ServerCert& cert) : server_(cert.cert.get(), cert.key.get()) {
  signal(SIGPIPE, SIG_IGN);
  server_.set_logger([this](const httplib::Request& req, const httplib::Response&) {
    std::lock_guard<std::mutex> l(mutex_);
    seen_.push_back({req.method, req.path, req.body, req.headers});
  });
  port_ = server_.bind_to_any_port("127.0.0.1");
  bound_ = port_ > 0;
}

HttpsServer::~HttpsServer() { stop(); }

void HttpsServer::start() {
  if (thread_.joinable()) return;
  // After a stop the same port is taken again, as a service coming back would.
  if (!bound_) bound_ = server_.bind_to_port("127.0.0.1", port_);
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void HttpsServer::stop() {
  if (!thread_.joinable()) return;
  server_.stop();
  thread_.join();
  bound_ = false;
}

std::string HttpsServer::origin() const { return "https://" + host(); }
std::string HttpsServer::host() const { return "127.0.0.1:" + std::to_string(port_); }

std::vector<HttpsServer::Seen> HttpsServer::seen() const {
  std::lock_guard<std::mutex> l(mutex_);
  return seen_;
}

}  // namespace tav::testing
