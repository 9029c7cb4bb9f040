// The build's test executable (`tavella-test-server`) as a child process,
// and calls to its /ipc commands. It serves the same core and front end as
// `tavella --serve`, with the peers and CA given as arguments.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"

namespace tav::testing {

class TestServer {
 public:
  // Starts the server with `args`, its data under `data_home` (as
  // XDG_DATA_HOME) and this process's environment with `env` put in place.
  // Throws when it does not print its address within 20 s.
  TestServer(const std::vector<std::string>& args, const std::filesystem::path& data_home,
             const std::vector<std::string>& env = {});
  // SIGTERM, then waits for it to stop.
  ~TestServer();

  int pid() const { return child_->pid(); }
  int port() const { return port_; }
  const std::string& token() const { return token_; }
  // The data directory of the core.
  std::filesystem::path data_dir() const;

  struct Reply {
    int status = 0;  // 0 when the call did not get through
    std::string body;
  };
  // POST /ipc/<command> with the token and `args` as the JSON body, on a new
  // connection (so calls may come from several threads).
  Reply call(const std::string& command, const std::string& args = "{}") const;

 private:
  std::filesystem::path data_home_;
  std::optional<platform::Child> child_;
  int port_ = 0;
  std::string token_;
};

}  // namespace tav::testing
