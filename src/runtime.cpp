#include "runtime.h"

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <thread>

#include "platform/crypto.h"
#include "services/telemetry.h"

namespace tav {
namespace {

int g_stop_pipe[2];

// How long stopping waits for AI workers to end.
constexpr std::chrono::seconds kAiStopLimit{3};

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

}  // namespace

Result<std::unique_ptr<Runtime>> Runtime::start(RuntimeOptions options) {
  keep_heap_warm();
  std::unique_ptr<Runtime> rt(new Runtime());
  TAV_ASSIGN(platform::Path data_dir, default_data_dir());
  // Before anything else can fail: a crash from here on leaves its summary.
  telemetry::install_panic_hook(data_dir);
  TAV_ASSIGN(rt->state_,
             AppState::open(data_dir, platform::open_os_keyring(), std::move(options.peers)));
  TAV_ASSIGN(std::string token, platform::random_hex(32));
  rt->registry_ = commands::build_registry();
  rt->dispatcher_.emplace(rt->registry_, *rt->state_);
  rt->transfer_.emplace(rt->state_->file_tokens);
  rt->server_.emplace(*rt->dispatcher_, token, &*rt->transfer_);
  TAV_TRY(rt->server_->bind(options.port));
  return rt;
}

void Runtime::stop() {
  state_->stop_ai(kAiStopLimit);
  server_->stop();
}

Status serve_until_signal(Runtime& runtime) {
  // SIGINT/SIGTERM may land on any thread (libraries start some of their
  // own), so the handler only writes to a pipe that one thread waits on.
  if (pipe2(g_stop_pipe, O_CLOEXEC) != 0) return fail(AppError::from_errno(errno));
  struct sigaction on_stop {};
  on_stop.sa_handler = [](int) { (void)!write(g_stop_pipe[1], "x", 1); };
  sigaction(SIGINT, &on_stop, nullptr);
  sigaction(SIGTERM, &on_stop, nullptr);
  std::thread stopper([&] {
    char c;
    while (read(g_stop_pipe[0], &c, 1) < 0 && errno == EINTR) {
    }
    runtime.stop();
  });
  std::printf("Tavella: %s\n", runtime.url().c_str());
  std::fflush(stdout);
  runtime.run();
  // run() also returns if listening failed; wake the waiter either way.
  (void)!write(g_stop_pipe[1], "x", 1);
  stopper.join();
  return {};
}

}  // namespace tav
