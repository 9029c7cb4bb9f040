// Child processes, started without a shell: an absolute program path and an
// argument array, never a command line. Each child leads a process group of
// its own and inherits only the three standard streams (no listening socket,
// no database, no other descriptor of this process), with default signal
// handling and no blocked signals. `run_capture` runs one to its end with its
// output captured; the whole group, helpers the child started included, is
// killed when the run ends for any reason.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs.h"

namespace tav::platform {

struct SpawnSpec {
  enum class Stream { null, pipe, inherit };

  Path program;                   // absolute
  std::vector<std::string> args;  // argv[1…]; argv[0] is the program path
  std::vector<std::string> env;   // the whole environment, "NAME=value"
  std::optional<Path> cwd;        // inherited when none
  Stream in = Stream::null;
  Stream out = Stream::pipe;
  Stream err = Stream::pipe;
};

// The environment of this process, "NAME=value" each.
std::vector<std::string> current_environment();

// One started child. The owner holds the parent's ends of the pipes that
// were asked for. Destroying a child that has not been waited for kills its
// group and reaps it, so no child outlives its owner.
class Child {
 public:
  // Fails with the errno of the failed step.
  static std::expected<Child, int> spawn(const SpawnSpec& spec);

  Child(Child&& o) noexcept;
  Child& operator=(Child&&) = delete;
  Child(const Child&) = delete;
  ~Child();

  pid_t pid() const { return pid_; }
  // The parent's ends of the pipes (-1 when that stream is not a pipe).
  int in_fd() const { return in_; }
  int out_fd() const { return out_; }
  int err_fd() const { return err_; }
  void close_in();
  // Hands the pipe ends over to the caller, who closes them from then on.
  struct Pipes {
    int in, out, err;
  };
  Pipes take_pipes();

  // Whether the child has exited, without reaping it (so its group id stays
  // reserved until `wait`). Fails with the errno of waitid.
  std::expected<bool, int> exited() const;
  // SIGKILL to every process of the child's group.
  void kill_group() const;
  // Waits for the child and reaps it; true for a zero exit status.
  bool wait();

 private:
  Child(pid_t pid, int in, int out, int err) : pid_(pid), in_(in), out_(out), err_(err) {}
  void close_fds();

  pid_t pid_;
  int in_, out_, err_;
  bool reaped_ = false;
};

struct CaptureLimits {
  std::chrono::milliseconds timeout;
  const std::atomic<bool>* cancel = nullptr;  // looked at every 20 ms
  std::size_t max_bytes = 2u << 20;           // kept per stream; more is read and dropped
};

struct Captured {
  std::string out;  // raw bytes, at most max_bytes
  std::string err;
  bool success = false;  // zero exit status
};

enum class RunFailure {
  spawn,      // the program could not be started
  timeout,    // the time limit passed; the group was killed
  cancelled,  // the cancel flag was set; the group was killed
  lost,       // the child could not be watched any more; the group was killed
};

// Runs `spec` (its stream settings are replaced: stdin is a pipe when `input`
// is given, else the null device; stdout and stderr are pipes), writes
// `input` to it and closes its stdin (write errors are ignored), and collects
// both outputs until it exits. When the child exits its group is killed, so
// a helper left holding the pipes cannot keep the call waiting; output still
// buffered is then read for at most 2 s. A cancel flag set before the start
// fails with `cancelled` without starting anything.
std::expected<Captured, RunFailure> run_capture(SpawnSpec spec,
                                                std::optional<std::string_view> input,
                                                const CaptureLimits& limits);

}  // namespace tav::platform
