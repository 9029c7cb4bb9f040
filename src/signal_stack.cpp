/*
 * Gives each calling thread a 64 KiB mmap'd alternate signal stack registered with sigaltstack. A
 * thread_local ThreadStack keeps it, and when the thread ends it disables the stack and unmaps it.
 */
#include "signal_stack.h"

#include <signal.h>
#include <sys/mman.h>

#include <cstddef>

namespace tav {
namespace {

constexpr std::size_t kStackBytes = 64 * 1024;

struct ThreadStack {
  void* base = nullptr;
  ~ThreadStack() {
    if (!base) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    // Disabled before unmapping so that no signal is delivered onto released memory.
    sigaltstack(&off, nullptr);
    munmap(base, kStackBytes);
  }
};

}  // namespace

void ensure_signal_stack() {
  thread_local ThreadStack stack;
  if (stack.base) return;
  void* mem = mmap(nullptr, kStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED) return;
  stack_t ss{};
  ss.ss_sp = mem;
  ss.ss_size = kStackBytes;
  if (sigaltstack(&ss, nullptr) != 0) {
    munmap(mem, kStackBytes);
    return;
  }
  stack.base = mem;
}

}  // namespace tav
