// How the loopback server holds its connections. Every open connection has a
// thread of its own, so connections waiting for their next request (a page's
// keep-alive sockets, or the idle sockets of a misbehaving script) never keep
// a call from being served. What one client can hold is bounded by Limits:
// idle time, open connections (the longest idle one is closed to make room,
// and a new one is refused only when none is idle), the time and size of a
// request's head, and the pace of its body and of its reply.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tav::transport {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

struct Limits {
  // A connection waiting this long for its next request is closed.
  Millis idle_timeout{5'000};
  std::size_t max_connections = 128;
  // The request line and headers, from their first byte.
  Millis head_time{10'000};
  std::size_t head_bytes = 64 << 10;
  // A body, and a reply, must move at `min_rate` bytes per second on
  // average once `grace` has passed.
  Millis grace{10'000};
  double min_rate = 1 << 20;
  // Command bodies held in memory at once, over all connections: many
  // clients sending large bodies together cannot exhaust memory.
  std::size_t body_budget = std::size_t{512} << 20;
};

// Bytes taken from a shared budget, given back when it ends. Thread-safe.
class BudgetShare {
 public:
  BudgetShare(std::atomic<std::size_t>& used, std::size_t budget) : used_(used), budget_(budget) {}
  ~BudgetShare() { used_.fetch_sub(held_); }
  BudgetShare(const BudgetShare&) = delete;
  BudgetShare& operator=(const BudgetShare&) = delete;

  // Holds at least `bytes` in all; false, holding no more, when the budget
  // has no room for them.
  bool hold(std::size_t bytes);

 private:
  std::atomic<std::size_t>& used_;
  const std::size_t budget_;
  std::size_t held_ = 0;
};

// The open connections, each idle (waiting for its next request) or busy.
// Thread-safe.
class Connections {
 public:
  explicit Connections(std::size_t max) : max_(max) {}

  // Registers `sock` as busy. When the table is full the longest idle
  // connection is closed to make room; false when none is idle (or the server
  // is stopping), and `sock` is not registered.
  bool open(int sock);
  void close(int sock);
  // Marks `sock` idle and waits up to `timeout` for its next request; false
  // when none came, or the connection was closed meanwhile to make room or to
  // stop. `ready` (a request already buffered) skips the wait.
  bool await_request(int sock, Millis timeout, bool ready);
  // Closes every idle connection; busy ones end after their request.
  void stop();
  bool stopping() const;
  // Connections waiting for their next request now.
  std::size_t idle() const;

 private:
  struct Entry {
    bool idle = false;
    Clock::time_point since;
  };

  const std::size_t max_;
  mutable std::mutex mutex_;
  std::map<int, Entry> open_;
  bool stopping_ = false;
};

// The server's task queue: each accepted connection runs on a thread of its
// own, a parked one when there is one. At most `max_threads` exist; beyond
// that a connection waits for one.
class ConnectionThreads : public httplib::TaskQueue {
 public:
  ConnectionThreads(Connections& connections, std::size_t max_threads)
      : connections_(connections), max_threads_(max_threads) {}

  void enqueue(std::function<void()> fn) override;
  // Closes the idle connections and waits for every thread.
  void shutdown() override;

 private:
  void work();

  Connections& connections_;
  const std::size_t max_threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  std::size_t parked_ = 0;
  bool stopping_ = false;
};

// One connection's socket as the HTTP library reads and writes it, within
// the Limits: reads wait only until the head's deadline or the body's pace,
// writes only until the reply's pace.
class ConnectionStream : public httplib::Stream {
 public:
  ConnectionStream(int sock, const Limits& limits) : sock_(sock), limits_(limits) {}

  // A request's head starts (its first byte is here).
  void start_request();
  // The head is in: what follows is the body.
  void start_body();
  // Bytes of the next request were already read.
  bool has_buffered() const { return begin_ < end_; }
  // The current request never got past its head.
  bool in_head() const { return in_head_; }

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return sock_; }

 private:
  // A clock that allows `bytes` moved since `start` at the minimum pace.
  struct Pace {
    Clock::time_point start;
    std::size_t bytes = 0;
  };

  Clock::time_point paced(const Pace& pace) const;
  Clock::time_point read_deadline() const;
  // The reply's pace starts with its first byte.
  Clock::time_point reply_deadline() const;
  bool wait(short events, Clock::time_point deadline) const;
  // One recv into `into`, waiting while nothing has arrived.
  ssize_t receive(char* into, std::size_t size);

  int sock_;
  const Limits& limits_;
  bool in_head_ = true;
  Clock::time_point head_start_;
  std::size_t head_read_ = 0;
  Pace body_;
  mutable std::optional<Pace> reply_;
  char buffer_[64 << 10];
  std::size_t begin_ = 0, end_ = 0;
};

// The HTTP server with the connection handling above in place of the
// library's fixed thread pool.
class LoopbackHttp : public httplib::Server {
 public:
  explicit LoopbackHttp(Limits limits = {});
  // Raises the bound socket's backlog: the library listens with 5, and a
  // burst of connections beyond it (a dozen questions sent at once) waits
  // for a SYN retransmit, a whole second.
  void widen_backlog();

  std::size_t idle_connections() const { return connections_.idle(); }

 private:
  bool process_and_close_socket(socket_t sock) override;
  void serve(int sock);

  Limits limits_;
  Connections connections_;
  int listen_fd_ = -1;  // the listening socket, once made
};

}  // namespace tav::transport
