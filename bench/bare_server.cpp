// Baseline for the transport benchmark: a loopback HTTP server on the same
// library answering every POST with a fixed body and doing nothing else.
#include <httplib.h>

#include <cstdio>

int main() {
  httplib::Server server;
  server.set_tcp_nodelay(true);
  server.set_keep_alive_max_count(1000);
  server.Post(R"(/ipc/([^/]+))", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("\"les_00000000000000000000\"", "application/json");
  });
  int port = server.bind_to_any_port("127.0.0.1");
  std::printf("http://127.0.0.1:%d/\n", port);
  std::fflush(stdout);
  server.listen_after_bind();
}
