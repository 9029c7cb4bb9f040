// A call on a fresh connection to a running `tavella --serve`, timed on the
// idle server and again while 64 keep-alive connections sit idle after a
// call each and 8 more are open without a request: the ratio of the two
// medians, which should stay near 1.
// Usage: bench_idle <port> <token>
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

constexpr int kCalls = 200;
constexpr int kIdleAfterCall = 64;
constexpr int kSilent = 8;

int connect_to(int port) {
  int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    std::perror("connect");
    std::exit(1);
  }
  return sock;
}

// One keep-alive call on `sock`, its reply read to the end of the body.
void call_and_keep(int sock, int port, const std::string& token) {
  std::string req = "POST /ipc/lesson_new_id HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                    "\r\nx-tavella-token: " + token +
                    "\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}";
  ::send(sock, req.data(), req.size(), 0);
  std::string got;
  char buf[4096];
  while (got.find("\"les_") == std::string::npos || got.back() != '"') {
    ssize_t n = ::recv(sock, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
}

double median_call_ms(int port, const std::string& token) {
  std::vector<double> ms;
  for (int i = 0; i < kCalls; ++i) {
    httplib::Client client("127.0.0.1", port);
    auto start = Clock::now();
    auto res = client.Post("/ipc/lesson_new_id", {{"x-tavella-token", token}}, "{}", "application/json");
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (!res || res->status != 200) {
      std::fprintf(stderr, "call failed\n");
      std::exit(1);
    }
  }
  std::ranges::sort(ms);
  return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_idle <port> <token>\n");
    return 2;
  }
  int port = std::stoi(argv[1]);
  std::string token = argv[2];
  double idle = median_call_ms(port, token);
  std::vector<int> held;
  for (int i = 0; i < kIdleAfterCall; ++i) {
    held.push_back(connect_to(port));
    call_and_keep(held.back(), port, token);
  }
  for (int i = 0; i < kSilent; ++i) held.push_back(connect_to(port));
  double busy = median_call_ms(port, token);
  for (int sock : held) ::close(sock);
  std::printf("call on a new connection: %.3f ms idle, %.3f ms beside %d idle connections\n", idle, busy,
              kIdleAfterCall + kSilent);
  std::printf("ratio beside idle connections / idle: %.2f (target <= 1.50)\n", busy / idle);
}
