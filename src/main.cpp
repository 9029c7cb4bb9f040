// Entry point: options, the two modes (desktop window or browser), and the
// start-up failure line.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/shell.h"
#include "runtime.h"

namespace {

// Printed alone for --help and after the error line for an unknown option.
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

// `port` stays 0 unless --port gives a value from 1 to 65535; 0 goes to Runtime::start as it is.
struct Options {
  bool serve = false;
  int port = 0;
};

// Exit status 1 marks a failed start, distinct from 2 for bad options and 0 for --help and
// --version.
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
      // `*end` rejects trailing text ("80x"); an empty value parses as 0 and fails the range test.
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
  Options options = parse_options(argc, argv);
  // --serve skips the display check entirely; desktop mode needs both no --serve and a shell that
  // reports itself available.
  bool desktop = !options.serve && tav::platform::shell_available(&argc, &argv);

  // Writing to a peer that has gone away then fails with an error instead of ending the process by
  // SIGPIPE.
  signal(SIGPIPE, SIG_IGN);

  auto runtime = tav::Runtime::start({.port = options.port});
  if (!runtime) startup_failure(runtime.error().text());
  tav::Runtime& rt = **runtime;
  if (desktop) {
    // File dialogs route to the window's own for as long as the window runs, and the previous ones
    // come back when this scope ends.
    tav::platform::ScopedDialogs window_dialogs(tav::platform::shell_dialogs());
    // The server runs on its own thread while the window holds the main one; join waits for
    // rt.run() to return, so stop must come first.
    std::thread serving([&] { rt.run(); });
    tav::platform::run_shell(rt.url());
    rt.stop();
    serving.join();
  } else if (auto served = tav::serve_until_signal(rt); !served) {
    startup_failure(served.error().text());
  }
  return 0;
}
