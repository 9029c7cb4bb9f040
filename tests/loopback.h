// A real server on loopback over a fresh data directory, for tests that call
// the core through HTTP: the command table given, the transfer endpoints, and
// a client that adds the token.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <optional>
#include <thread>

#include "commands/registry.h"
#include "platform/secrets.h"
#include "transport/server.h"
#include "transport/transfer.h"
#include "support.h"

namespace tav::testing {

class LoopbackTest : public ::testing::Test {
 protected:
  explicit LoopbackTest(commands::Registry registry = commands::build_registry(),
                        transport::Limits limits = {})
      : registry_(std::move(registry)), limits_(limits) {}

  void SetUp() override {
    auto opened = AppState::open(tmp_ / "data", std::make_unique<platform::MemorySecretStore>());
    ASSERT_TRUE(opened);
    state_ = std::move(*opened);
    dispatcher_.emplace(registry_, *state_);
    transfer_.emplace(state_->file_tokens);
    server_.emplace(*dispatcher_, std::string(64, 'a'), &*transfer_, limits_);
    ASSERT_TRUE(server_->bind(0));
    thread_ = std::thread([this] { server_->run(); });
    while (!server_->http().is_running()) std::this_thread::yield();
    client_.emplace("127.0.0.1", server_->port());
  }
  void TearDown() override {
    server_->stop();
    thread_.join();
  }

  httplib::Headers auth(httplib::Headers extra = {}) const {
    extra.emplace("x-tavella-token", server_->token());
    return extra;
  }

  TempDir tmp_;
  std::unique_ptr<AppState> state_;
  commands::Registry registry_;
  transport::Limits limits_;
  std::optional<commands::Dispatcher> dispatcher_;
  std::optional<transport::Transfer> transfer_;
  std::optional<transport::Server> server_;
  std::thread thread_;
  std::optional<httplib::Client> client_;
};

}  // namespace tav::testing
