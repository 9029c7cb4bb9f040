// The core put together for serving: the application state over the user's
// data directory and the system keychain, the command table, and the
// loopback server with its /transfer endpoints. Shared by `tavella` and the
// build's test executable, which differ only in the peers they pass.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "commands/registry.h"
#include "services/peers.h"
#include "services/state.h"
#include "transport/server.h"
#include "transport/transfer.h"

namespace tav {

struct RuntimeOptions {
  int port = 0;  // 0: any free port
  Peers peers;
};

class Runtime {
 public:
  // Opens the state and binds the server; a failure is the start-up failure.
  static Result<std::unique_ptr<Runtime>> start(RuntimeOptions options);

  std::string url() const { return server_->url(); }
  // Serves until stop().
  void run() { server_->run(); }
  // Ends live AI requests (and the tools they started), then the server.
  // Safe from any thread.
  void stop();

 private:
  Runtime() = default;

  std::unique_ptr<AppState> state_;
  commands::Registry registry_;
  std::optional<commands::Dispatcher> dispatcher_;
  std::optional<transport::Transfer> transfer_;
  std::optional<transport::Server> server_;
};

// Prints "Tavella: <url>" and serves until SIGINT or SIGTERM. Fails only
// when the signal pipe cannot be made.
Status serve_until_signal(Runtime& runtime);

}  // namespace tav
