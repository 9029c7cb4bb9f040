#include "support/test_server.h"

#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <stdexcept>
#include <thread>

#include "support/child_env.h"

namespace tav::testing {

TestServer::TestServer(const std::vector<std::string>& args,
                       const std::filesystem::path& data_home, const std::vector<std::string>& env)
    : data_home_(data_home) {
  std::vector<std::string> overrides = env;
  overrides.push_back("XDG_DATA_HOME=" + data_home.string());
  platform::SpawnSpec spec{.program = TAVELLA_TEST_SERVER,
                           .args = args,
                           .env = environment_with(overrides),
                           .out = platform::SpawnSpec::Stream::pipe,
                           .err = platform::SpawnSpec::Stream::inherit};
  auto child = platform::Child::spawn(spec);
  if (!child) throw std::runtime_error("test server: did not start");
  child_.emplace(std::move(*child));

  std::string out;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (out.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{child_->out_fd(), POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    char buf[256];
    ssize_t n = ::read(child_->out_fd(), buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  std::smatch m;
  if (!std::regex_search(out, m, std::regex(R"(Tavella: http://127\.0\.0\.1:(\d+)/#k=([0-9a-f]+))")))
    throw std::runtime_error("test server: no address line in \"" + out + "\"");
  port_ = std::stoi(m[1]);
  token_ = m[2];
}

TestServer::~TestServer() {
  ::kill(child_->pid(), SIGTERM);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    auto done = child_->exited();
    if (!done || *done) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The child's destructor kills what is left and reaps it.
}

std::filesystem::path TestServer::data_dir() const { return data_home_ / "app.tavella.Tavella"; }

TestServer::Reply TestServer::call(const std::string& command, const std::string& args) const {
  httplib::Client client("127.0.0.1", port_);
  client.set_read_timeout(std::chrono::seconds(200));
  auto res = client.Post(("/ipc/" + command).c_str(), {{"x-tavella-token", token_}}, args,
                         "application/json");
  if (!res) return {};
  return {res->status, res->body};
}

}  // namespace tav::testing
