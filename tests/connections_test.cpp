// How the server holds connections, over real loopback: connections waiting
// for their next request never keep a call waiting, and what one client can
// hold (idle time, open connections, a request's head and body, the command
// bodies in memory) is bounded.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "loopback.h"

namespace tav {
namespace {

using namespace std::chrono_literals;

// A client socket written and read by hand.
class Raw {
 public:
  explicit Raw(int port) : port_(port), fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval limit{30, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    EXPECT_EQ(::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  }
  ~Raw() { ::close(fd_); }
  Raw(const Raw&) = delete;

  void send(const std::string& bytes) { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  // False once the server has closed the connection.
  bool try_send(const std::string& bytes) {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // The head of a call, up to and including the given Content-Length.
  std::string head(const std::string& token, std::size_t length) const {
    return "POST /ipc/lesson_new_id HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
           "\r\nx-tavella-token: " + token + "\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(length) + "\r\n\r\n";
  }
  // Reads one reply to lesson_new_id (its body is a JSON string).
  std::string reply() {
    std::string got;
    while (got.find("\r\n\r\n") == std::string::npos || !got.ends_with('"')) {
      if (!readable(30s)) break;
      char buf[4096];
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
  }
  // Sends one whole call and reads its reply; the connection stays open.
  std::string call(const std::string& token) {
    send(head(token, 2) + "{}");
    return reply();
  }
  // Sends the head of a call that waits for the server's go-ahead, which
  // comes once the server has read the head; the body is left to send.
  std::string start_call(const std::string& token) {
    std::string h = head(token, 2);
    send(h.insert(h.size() - 2, "Expect: 100-continue\r\n"));
    std::string got;
    while (!got.ends_with("\r\n\r\n") && readable(30s)) {
      char c;
      if (::recv(fd_, &c, 1, 0) != 1) break;
      got += c;
    }
    return got;
  }
  // Whether the server closed the connection within `limit` (whatever it
  // sent first is skipped).
  bool closed_within(std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (readable(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()))) {
      char buf[4096];
      if (::recv(fd_, buf, sizeof buf, 0) <= 0) return true;
    }
    return false;
  }
  bool open_now() { return !closed_within(0ms); }

 private:
  bool readable(std::chrono::milliseconds wait) {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(std::max<long>(wait.count(), 0))) > 0;
  }

  int port_;
  int fd_;
};

// Whether `holds` comes true within 10 s.
bool eventually(const std::function<bool()>& holds) {
  for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
    if (holds()) return true;
    std::this_thread::yield();
  }
  return holds();
}

class ConnectionTest : public testing::LoopbackTest {
 protected:
  explicit ConnectionTest(transport::Limits limits) : LoopbackTest(commands::build_registry(), limits) {}

  bool call_works() {
    auto res = client_->Post("/ipc/lesson_new_id", auth(), "{}", "application/json");
    return res && res->status == 200;
  }
};

// Idle time long enough that only starvation could close anything here.
class IdleConnections : public ConnectionTest {
 protected:
  IdleConnections() : ConnectionTest({.idle_timeout = 60s}) {}
};

TEST_F(IdleConnections, NeverKeepACallWaiting) {
  std::vector<std::unique_ptr<Raw>> idle;
  for (int i = 0; i < 64; ++i) {
    idle.push_back(std::make_unique<Raw>(server_->port()));
    ASSERT_TRUE(idle.back()->call(server_->token()).starts_with("HTTP/1.1 200")) << i;
  }
  for (int i = 0; i < 8; ++i) idle.push_back(std::make_unique<Raw>(server_->port()));
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(call_works()) << i;
  // Nothing was closed to let the calls through.
  for (std::size_t i = 0; i < idle.size(); ++i) EXPECT_TRUE(idle[i]->open_now()) << i;
  EXPECT_TRUE(idle.front()->call(server_->token()).starts_with("HTTP/1.1 200"));
}

// Short limits, so that every bound is met within the test.
class BoundedConnections : public ConnectionTest {
 protected:
  BoundedConnections()
      : ConnectionTest({.idle_timeout = 300ms, .head_time = 300ms, .head_bytes = 4096, .grace = 300ms,
                     .min_rate = 1e9}) {}
};

TEST_F(BoundedConnections, WhatAClientHoldsIsClosedInTime) {
  const std::string& token = server_->token();
  struct Case {
    const char* what;
    std::function<void(Raw&)> act;
  } cases[] = {
      {"idle after a call", [&](Raw& c) { EXPECT_TRUE(c.call(token).starts_with("HTTP/1.1 200")); }},
      {"silent from the start", [](Raw&) {}},
      {"a head that never ends", [&](Raw& c) { c.send(c.head(token, 2).substr(0, 40)); }},
      {"a body that stalls", [&](Raw& c) { c.send(c.head(token, 100'000) + "{\"a\":"); }},
  };
  for (const Case& c : cases) {
    Raw conn(server_->port());
    c.act(conn);
    EXPECT_TRUE(conn.closed_within(30s)) << c.what;
    EXPECT_TRUE(call_works()) << c.what;
  }
}

// A head may take its time, but not its size.
class LongHeads : public ConnectionTest {
 protected:
  LongHeads() : ConnectionTest({.head_time = 60s, .head_bytes = 4096}) {}
};

TEST_F(LongHeads, AHeadBeyondItsSizeIsCutOff) {
  Raw conn(server_->port());
  conn.send("POST /ipc/lesson_new_id HTTP/1.1\r\n");
  std::string line = "x-filler: " + std::string(1000, 'f') + "\r\n";
  std::size_t sent = 0;
  // The server stops reading after 4 KiB; what the socket buffers hold is
  // all that goes out after that.
  while (sent < (64u << 20) && conn.try_send(line)) sent += line.size();
  EXPECT_LT(sent, 64u << 20);
  EXPECT_TRUE(call_works());
}

// Room for four connections.
class FullServer : public ConnectionTest {
 protected:
  FullServer() : ConnectionTest({.idle_timeout = 60s, .max_connections = 4}) {}
};

TEST_F(FullServer, ClosesTheLongestIdleConnectionAndNeverABusyOne) {
  const std::string& token = server_->token();
  std::vector<std::unique_ptr<Raw>> idle;
  for (int i = 0; i < 4; ++i) {
    idle.push_back(std::make_unique<Raw>(server_->port()));
    ASSERT_TRUE(idle.back()->call(token).starts_with("HTTP/1.1 200"));
    // A connection counts as idle once its thread waits for the next request,
    // a moment after the reply has left.
    ASSERT_TRUE(eventually([&] { return server_->idle_connections() == idle.size(); })) << i;
  }
  // A fifth connection takes the place of the first idle one.
  EXPECT_TRUE(call_works());
  EXPECT_TRUE(idle[0]->closed_within(30s));
  for (int i = 1; i < 4; ++i) EXPECT_TRUE(idle[i]->open_now()) << i;
  idle.clear();

  // Four calls in the middle of their requests: a new connection is refused,
  // and they are all answered.
  std::vector<std::unique_ptr<Raw>> busy;
  for (int i = 0; i < 4; ++i) {
    busy.push_back(std::make_unique<Raw>(server_->port()));
    ASSERT_TRUE(busy.back()->start_call(token).starts_with("HTTP/1.1 100")) << i;
  }
  Raw refused(server_->port());
  EXPECT_TRUE(refused.closed_within(30s));
  for (std::size_t i = 0; i < busy.size(); ++i) {
    busy[i]->send("{}");
    EXPECT_TRUE(busy[i]->reply().starts_with("HTTP/1.1 200")) << i;
  }
  EXPECT_TRUE(call_works());
}

// Room for one large body at a time.
class BodyBudget : public ConnectionTest {
 protected:
  BodyBudget() : ConnectionTest({.idle_timeout = 60s, .body_budget = 100'000}) {}

  int post(const std::string& body) {
    auto res = client_->Post("/ipc/lesson_new_id", auth(), body, "application/json");
    return res ? res->status : 0;
  }
};

TEST_F(BodyBudget, BodiesInMemoryTogetherShareOneBudget) {
  const std::string& token = server_->token();
  const std::string large = "{}" + std::string(59'998, ' ');
  Raw first(server_->port());
  first.send(first.head(token, large.size()) + large.substr(0, 10));
  // Once the first body is being read, a second large one finds no room;
  // until then it may still get through.
  int status = 0;
  for (auto end = std::chrono::steady_clock::now() + 10s;
       status != 503 && std::chrono::steady_clock::now() < end;)
    status = post(large);
  EXPECT_EQ(status, 503);
  EXPECT_TRUE(call_works()) << "a small body still fits";
  first.send(large.substr(10));
  EXPECT_TRUE(first.reply().starts_with("HTTP/1.1 200"));
  EXPECT_EQ(post(large), 200) << "the budget is given back";
}

}  // namespace
}  // namespace tav
