#include "transport/connections.h"

#include "signal_stack.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tav::transport {
namespace {

// poll() on one socket for up to `timeout_ms` (0: only what is ready now);
// true when it is ready, has an error or was hung up (the next call reports
// those).
bool poll_one(int sock, short events, long timeout_ms) {
  pollfd p{sock, events, 0};
  for (;;) {
    int r = ::poll(&p, 1, static_cast<int>(std::clamp<long>(timeout_ms, 0, 1L << 30)));
    if (r >= 0 || errno != EINTR) return r > 0;
  }
}

// Whether the peer has closed `sock` (or it failed): nothing is waiting to be
// read and nothing ever will be.
bool peer_closed(int sock) {
  char c;
  ssize_t n = ::recv(sock, &c, 1, MSG_PEEK | MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

void address_of(int sock, bool peer, std::string& ip, int& port) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  auto* any = reinterpret_cast<sockaddr*>(&addr);
  if ((peer ? ::getpeername(sock, any, &len) : ::getsockname(sock, any, &len)) != 0) return;
  char text[INET6_ADDRSTRLEN] = {};
  if (addr.ss_family == AF_INET) {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&addr);
    ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    port = ntohs(v4->sin_port);
  } else if (addr.ss_family == AF_INET6) {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&addr);
    ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    port = ntohs(v6->sin6_port);
  }
  ip = text;
}

}  // namespace

// --- Connections -------------------------------------------------------------

bool Connections::open(int sock) {
  std::lock_guard lock(mutex_);
  if (stopping_) return false;
  if (open_.size() >= max_) {
    auto oldest = open_.end();
    for (auto it = open_.begin(); it != open_.end(); ++it)
      if (it->second.idle && (oldest == open_.end() || it->second.since < oldest->second.since)) oldest = it;
    if (oldest == open_.end()) return false;
    // Its thread wakes, finds it gone and closes it.
    ::shutdown(oldest->first, SHUT_RDWR);
    open_.erase(oldest);
  }
  open_[sock] = Entry{};
  return true;
}

void Connections::close(int sock) {
  std::lock_guard lock(mutex_);
  open_.erase(sock);
}

bool Connections::await_request(int sock, Millis timeout, bool ready) {
  {
    std::lock_guard lock(mutex_);
    auto it = open_.find(sock);
    if (stopping_ || it == open_.end()) return false;
    if (ready) return true;
    it->second = Entry{true, Clock::now()};
  }
  bool readable = poll_one(sock, POLLIN, timeout.count());
  std::lock_guard lock(mutex_);
  auto it = open_.find(sock);
  if (it == open_.end()) return false;
  // A client that hung up leaves at once, so that the table never counts it
  // as busy (a new connection would be refused meanwhile).
  if (readable && peer_closed(sock)) {
    open_.erase(it);
    return false;
  }
  it->second.idle = false;
  return readable && !stopping_;
}

void Connections::stop() {
  std::lock_guard lock(mutex_);
  stopping_ = true;
  for (const auto& [sock, entry] : open_)
    if (entry.idle) ::shutdown(sock, SHUT_RDWR);
}

bool Connections::stopping() const {
  std::lock_guard lock(mutex_);
  return stopping_;
}

std::size_t Connections::idle() const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::ranges::count_if(open_, [](const auto& e) { return e.second.idle; }));
}

// --- ConnectionThreads -------------------------------------------------------

void ConnectionThreads::enqueue(std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  jobs_.push_back(std::move(fn));
  // Every waiting job has a parked thread of its own, or a new one.
  if (jobs_.size() > parked_ && threads_.size() < max_threads_)
    threads_.emplace_back([this] {
      ensure_signal_stack();
      work();
    });
  else
    wake_.notify_one();
}

void ConnectionThreads::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++parked_;
    wake_.wait(lock, [&] { return !jobs_.empty() || stopping_; });
    --parked_;
    if (jobs_.empty()) return;
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    job = nullptr;
    lock.lock();
  }
}

void ConnectionThreads::shutdown() {
  connections_.stop();
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

// --- ConnectionStream --------------------------------------------------------

void ConnectionStream::start_request() {
  in_head_ = true;
  head_start_ = Clock::now();
  head_read_ = 0;
  reply_.reset();
}

void ConnectionStream::start_body() {
  in_head_ = false;
  body_ = Pace{Clock::now(), 0};
}

Clock::time_point ConnectionStream::paced(const Pace& pace) const {
  auto allowed = std::chrono::duration<double>(static_cast<double>(pace.bytes) / limits_.min_rate);
  return pace.start + limits_.grace + std::chrono::duration_cast<Clock::duration>(allowed);
}

Clock::time_point ConnectionStream::read_deadline() const {
  return in_head_ ? head_start_ + limits_.head_time : paced(body_);
}

Clock::time_point ConnectionStream::reply_deadline() const {
  if (!reply_) reply_ = Pace{Clock::now(), 0};
  return paced(*reply_);
}

bool ConnectionStream::wait(short events, Clock::time_point deadline) const {
  return poll_one(sock_, events, std::chrono::ceil<Millis>(deadline - Clock::now()).count());
}

bool ConnectionStream::is_readable() const { return has_buffered() || wait(POLLIN, read_deadline()); }

bool ConnectionStream::is_writable() const { return wait(POLLOUT, reply_deadline()); }

ssize_t ConnectionStream::read(char* ptr, size_t size) {
  if (in_head_) {
    // A head beyond its size ends the request like a lost connection.
    if (head_read_ >= limits_.head_bytes) return -1;
    size = std::min(size, limits_.head_bytes - head_read_);
  }
  ssize_t n;
  if (has_buffered()) {
    n = static_cast<ssize_t>(std::min(size, end_ - begin_));
    std::memcpy(ptr, buffer_ + begin_, static_cast<std::size_t>(n));
    begin_ += static_cast<std::size_t>(n);
  } else {
    // Big reads go straight to the caller; small ones (the head a byte at a
    // time, the body in the library's 4 KiB pieces) through the buffer, so
    // that a big body takes few system calls.
    bool direct = size >= sizeof buffer_;
    n = receive(direct ? ptr : buffer_, direct ? size : sizeof buffer_);
    if (n <= 0) return n;
    if (!direct) {
      begin_ = 0;
      end_ = static_cast<std::size_t>(n);
      return read(ptr, size);
    }
  }
  (in_head_ ? head_read_ : body_.bytes) += static_cast<std::size_t>(n);
  return n;
}

ssize_t ConnectionStream::receive(char* into, std::size_t size) {
  // Bytes already waiting are taken at once; only an empty socket waits,
  // until the head's deadline or the body's pace.
  for (;;) {
    ssize_t n = ::recv(sock_, into, size, MSG_DONTWAIT);
    if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return n;
    if (errno != EINTR && !wait(POLLIN, read_deadline())) return -1;
  }
}

ssize_t ConnectionStream::write(const char* ptr, size_t size) {
  // As for reads: only a full socket waits, until the reply's pace, which
  // starts with the first byte offered.
  if (!reply_) reply_ = Pace{Clock::now(), 0};
  for (;;) {
    ssize_t n = ::send(sock_, ptr, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n >= 0) {
      reply_->bytes += static_cast<std::size_t>(n);
      return n;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return -1;
    if (errno != EINTR && !wait(POLLOUT, reply_deadline())) return -1;
  }
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  address_of(sock_, true, ip, port);
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
  address_of(sock_, false, ip, port);
}

// --- LoopbackHttp ------------------------------------------------------------

LoopbackHttp::LoopbackHttp(Limits limits) : limits_(limits), connections_(limits.max_connections) {
  new_task_queue = [this] { return new ConnectionThreads(connections_, 2 * limits_.max_connections); };
  set_socket_options([this](socket_t sock) {
    httplib::default_socket_options(sock);
    listen_fd_ = sock;
  });
}

void LoopbackHttp::widen_backlog() {
  if (listen_fd_ >= 0) ::listen(listen_fd_, SOMAXCONN);
}

bool LoopbackHttp::process_and_close_socket(socket_t sock) {
  if (connections_.open(sock)) {
    serve(sock);
    connections_.close(sock);
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return true;
}

void LoopbackHttp::serve(int sock) {
  ConnectionStream stream(sock, limits_);
  for (std::size_t served = 0; served < keep_alive_max_count_; ++served) {
    if (!connections_.await_request(sock, limits_.idle_timeout, stream.has_buffered())) return;
    stream.start_request();
    bool last = served + 1 == keep_alive_max_count_ || connections_.stopping();
    bool closed = false;
    bool ok = process_request(stream, last, closed, [&](httplib::Request&) { stream.start_body(); });
    // A request refused at its head (too slow, too big, malformed) ends the
    // connection: what follows cannot be told apart from the next request.
    if (!ok || closed || stream.in_head()) return;
  }
}

bool BudgetShare::hold(std::size_t bytes) {
  if (bytes <= held_) return true;
  std::size_t more = bytes - held_;
  std::size_t used = used_.load();
  do {
    if (used + more > budget_ || used + more < used) return false;
  } while (!used_.compare_exchange_weak(used, used + more));
  held_ = bytes;
  return true;
}

}  // namespace tav::transport
