// A small program for the crash tests: installs the core's crash hook over a
// data directory, opens the application state there, has a second thread
// hold the database lock, then fails in the way its argument names.
//
// Usage: crash-child <data-dir> null-write|abort|throw|overflow
#include <cstdio>
#include <cstdlib>
#include <future>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "platform/secrets.h"
#include "services/state.h"
#include "services/telemetry.h"
#include "thread_pool.h"

namespace {

// Deep recursion the compiler cannot turn into a loop.
int overflow(int depth) {
  volatile char frame[1024];
  frame[depth % sizeof(frame)] = static_cast<char>(depth);
  return overflow(depth + 1) + frame[0];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  tav::platform::Path data_dir = argv[1];
  std::string_view mode = argv[2];
  tav::telemetry::install_panic_hook(data_dir);
  auto state = tav::AppState::open(data_dir, std::make_unique<tav::platform::MemorySecretStore>());
  if (!state) return 3;

  std::promise<void> holding;
  std::thread holder([&] {
    auto db = (*state)->db();
    holding.set_value();
    std::this_thread::sleep_for(std::chrono::hours(1));
  });
  holder.detach();
  holding.get_future().wait();

  if (mode == "null-write") {
    *static_cast<volatile int*>(nullptr) = 1;
  } else if (mode == "abort") {
    std::abort();
  } else if (mode == "throw") {
    throw std::runtime_error("hỏng chỉ mục /home/colan/x.sqlite, báo an@truong.edu.vn");
  } else if (mode == "overflow") {
    tav::ThreadPool pool(1);
    pool.post([] { std::printf("%d\n", overflow(0)); });
    std::this_thread::sleep_for(std::chrono::seconds(30));
  }
  return 4;
}
