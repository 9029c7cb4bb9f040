// Entry point: options, the two modes (desktop window or browser), and the
// start-up failure line.
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include "commands/registry.h"
#include "platform/crypto.h"
#include "transport/server.h"
#include "platform/shell.h"
#include "services/state.h"

namespace {

constexpr const char* kHelp =
    "Tavella — sổ bài giảng và bảng viết cho giáo viên toán\n"
    "\n"
    "Usage: tavella [--serve] [--port N]\n"
    "\n"
    "  (no option)  open the Tavella window (browser mode when there is no display)\n"
    "  --serve      serve Tavella to a browser on this machine and print its address\n"
    "  --port N     listen on port N of 127.0.0.1 (default: any free port)\n"
    "  --version    print the version and exit\n"
    "  --help       print this text and exit\n";

int g_stop_pipe[2];

struct Options {
  bool serve = false;
  int port = 0;
};

// Saves and opens of big lessons allocate tens of megabytes per call; pages
// freshly mapped for them cost more than the work itself (a fault per 4 KiB).
// One heap that serves blocks up to 32 MiB (the most glibc allows) and keeps
// what is freed lets the next call reuse pages already in place. Larger
// blocks are the parsers' buffers, which the parser pool keeps.
void keep_heap_warm() {
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
}

[[noreturn]] void startup_failure(const std::string& text) {
  std::fprintf(stderr, "Tavella không khởi chạy được: %s\n", text.c_str());
  std::exit(1);
}

// Parses the command line; exits for --help, --version and bad options.
Options parse_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help") {
      std::fputs(kHelp, stdout);
      std::exit(0);
    } else if (arg == "--version") {
      std::printf("Tavella %s\n", std::string(tav::kVersion).c_str());
      std::exit(0);
    } else if (arg == "--serve") {
      o.serve = true;
    } else if (arg == "--port" && i + 1 < argc) {
      char* end = nullptr;
      long port = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || port < 1 || port > 65535) {
        std::fprintf(stderr, "tavella: --port needs a number from 1 to 65535\n");
        std::exit(2);
      }
      o.port = static_cast<int>(port);
    } else {
      std::fprintf(stderr, "tavella: unknown option %s\n\n%s", arg.c_str(), kHelp);
      std::exit(2);
    }
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  keep_heap_warm();
  Options options = parse_options(argc, argv);
  bool desktop = !options.serve && tav::platform::shell_available(&argc, &argv);

  signal(SIGPIPE, SIG_IGN);

  auto data_dir = tav::default_data_dir();
  if (!data_dir) startup_failure(data_dir.error().text());
  auto state = tav::AppState::open(*data_dir, tav::platform::open_os_keyring());
  if (!state) startup_failure(state.error().text());
  auto token = tav::platform::random_hex(32);
  if (!token) startup_failure(token.error().text());

  tav::commands::Registry registry = tav::commands::build_registry();
  tav::commands::Dispatcher dispatcher(registry, **state);
  tav::transport::Transfer transfer((*state)->file_tokens);
  tav::transport::Server server(dispatcher, *token, &transfer);
  if (auto port = server.bind(options.port); !port) startup_failure(port.error().text());

  if (desktop) {
    std::thread serving([&] { server.run(); });
    tav::platform::run_shell(server.url());
    server.stop();
    serving.join();
  } else {
    // SIGINT/SIGTERM may land on any thread (libraries start some of their
    // own), so the handler only writes to a pipe that one thread waits on.
    if (pipe2(g_stop_pipe, O_CLOEXEC) != 0) startup_failure("pipe");
    struct sigaction on_stop {};
    on_stop.sa_handler = [](int) { (void)!write(g_stop_pipe[1], "x", 1); };
    sigaction(SIGINT, &on_stop, nullptr);
    sigaction(SIGTERM, &on_stop, nullptr);
    std::thread stopper([&] {
      char c;
      while (read(g_stop_pipe[0], &c, 1) < 0 && errno == EINTR) {
      }
      server.stop();
    });
    std::printf("Tavella: %s\n", server.url().c_str());
    std::fflush(stdout);
    server.run();
    // run() also returns if listening failed; wake the waiter either way.
    (void)!write(g_stop_pipe[1], "x", 1);
    stopper.join();
  }
  return 0;
}
