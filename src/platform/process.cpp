#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

extern char** environ;

namespace tav::platform {
namespace {

constexpr int kPollMs = 20;
constexpr std::size_t kChunk = 16 * 1024;
constexpr std::chrono::seconds kDrainLimit{2};

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The spawn's file actions and attributes, released at scope end.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
};

// The two ends of one standard stream: the child's, and the parent's when
// the stream is a pipe.
struct StreamEnds {
  int child = -1;
  int parent = -1;
  ~StreamEnds() {
    close_fd(child);
    close_fd(parent);
  }
};

// Prepares stream `target` (0, 1 or 2) of the child; fails with an errno.
int prepare_stream(SpawnSpec::Stream kind, int target, SpawnSetup& setup, StreamEnds& ends) {
  switch (kind) {
    case SpawnSpec::Stream::inherit: return 0;
    case SpawnSpec::Stream::null:
      return posix_spawn_file_actions_addopen(&setup.actions, target, "/dev/null",
                                              target == 0 ? O_RDONLY : O_WRONLY, 0);
    case SpawnSpec::Stream::pipe: {
      int fds[2];
      if (pipe2(fds, O_CLOEXEC) != 0) return errno;
      // The child reads stdin from the read end and writes the others.
      ends.child = target == 0 ? fds[0] : fds[1];
      ends.parent = target == 0 ? fds[1] : fds[0];
      return posix_spawn_file_actions_adddup2(&setup.actions, ends.child, target);
    }
  }
  return EINVAL;
}

// Blocks SIGPIPE in the calling thread while a child's stdin is written (a
// child that stops reading must not end this process), then discards a
// SIGPIPE left pending and restores the mask.
class PipeSignalBlock {
 public:
  PipeSignalBlock() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
  }
  ~PipeSignalBlock() {
    timespec zero{};
    while (sigtimedwait(&pipe_, nullptr, &zero) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }

 private:
  sigset_t pipe_, previous_;
};

// One output stream being collected.
struct Collector {
  int fd;
  std::size_t max;
  std::string bytes;

  // Reads what is there; closes the descriptor at end of stream or on error.
  void read_available() {
    char buf[kChunk];
    while (fd >= 0) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n > 0) {
        std::size_t keep = std::min<std::size_t>(static_cast<std::size_t>(n), max - bytes.size());
        bytes.append(buf, keep);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && errno == EAGAIN) {
        return;
      } else {
        close_fd(fd);
      }
    }
  }
};

// Writes the child's input as the pipe accepts it.
struct Feeder {
  int fd;
  std::string_view rest;

  void write_available() {
    while (fd >= 0 && !rest.empty()) {
      ssize_t n = ::write(fd, rest.data(), rest.size());
      if (n > 0) {
        rest.remove_prefix(static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && errno == EAGAIN) {
        return;
      } else {
        close_fd(fd);
      }
    }
    close_fd(fd);
  }
};

void set_nonblocking(int fd) {
  if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Waits up to `ms` for any of the open descriptors, then moves the data.
void pump(Feeder& in, Collector& out, Collector& err, int ms) {
  pollfd fds[3] = {{in.fd, POLLOUT, 0}, {out.fd, POLLIN, 0}, {err.fd, POLLIN, 0}};
  ::poll(fds, 3, ms);  // a negative fd is skipped; EINTR is just an early wake
  if (fds[0].revents) in.write_available();
  if (fds[1].revents) out.read_available();
  if (fds[2].revents) err.read_available();
}

}  // namespace

std::vector<std::string> current_environment() {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
  return env;
}

std::expected<Child, int> Child::spawn(const SpawnSpec& spec) {
  SpawnSetup setup;
  StreamEnds ends[3];
  const SpawnSpec::Stream kinds[3] = {spec.in, spec.out, spec.err};
  for (int i = 0; i < 3; ++i)
    if (int err = prepare_stream(kinds[i], i, setup, ends[i])) return std::unexpected(err);
  // Nothing but the three standard streams reaches the child.
  if (int err = posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3))
    return std::unexpected(err);
  if (spec.cwd) {
    if (int err = posix_spawn_file_actions_addchdir_np(&setup.actions, spec.cwd->c_str()))
      return std::unexpected(err);
  }
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  posix_spawnattr_setsigdefault(&setup.attr, &all);
  posix_spawnattr_setpgroup(&setup.attr, 0);
  posix_spawnattr_setflags(&setup.attr,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  std::string program = spec.program.string();
  argv.push_back(program.data());
  std::vector<std::string> args = spec.args;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = spec.env;
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  if (int err = posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attr, argv.data(),
                            envp.data()))
    return std::unexpected(err);
  Child child(pid, std::exchange(ends[0].parent, -1), std::exchange(ends[1].parent, -1),
              std::exchange(ends[2].parent, -1));
  return child;
}

Child::Child(Child&& o) noexcept
    : pid_(std::exchange(o.pid_, -1)),
      in_(std::exchange(o.in_, -1)),
      out_(std::exchange(o.out_, -1)),
      err_(std::exchange(o.err_, -1)),
      reaped_(std::exchange(o.reaped_, true)) {}

Child::~Child() {
  if (!reaped_) {
    kill_group();
    wait();
  }
  close_fds();
}

void Child::close_fds() {
  close_fd(in_);
  close_fd(out_);
  close_fd(err_);
}

void Child::close_in() { close_fd(in_); }

Child::Pipes Child::take_pipes() {
  return {std::exchange(in_, -1), std::exchange(out_, -1), std::exchange(err_, -1)};
}

std::expected<bool, int> Child::exited() const {
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
    return std::unexpected(errno);
  return info.si_pid != 0;
}

void Child::kill_group() const {
  // Only while the leader is unreaped: its id cannot have been reused.
  if (!reaped_ && pid_ > 0) ::kill(-pid_, SIGKILL);
}

bool Child::wait() {
  int status = 0;
  pid_t r;
  do r = ::waitpid(pid_, &status, 0);
  while (r < 0 && errno == EINTR);
  reaped_ = true;
  return r == pid_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::expected<Captured, RunFailure> run_capture(SpawnSpec spec,
                                                std::optional<std::string_view> input,
                                                const CaptureLimits& limits) {
  auto cancelled = [&] { return limits.cancel && limits.cancel->load(); };
  if (cancelled()) return std::unexpected(RunFailure::cancelled);
  spec.in = input ? SpawnSpec::Stream::pipe : SpawnSpec::Stream::null;
  spec.out = SpawnSpec::Stream::pipe;
  spec.err = SpawnSpec::Stream::pipe;
  auto spawned = Child::spawn(spec);
  if (!spawned) return std::unexpected(RunFailure::spawn);
  Child& child = *spawned;

  PipeSignalBlock no_sigpipe;
  Child::Pipes pipes = child.take_pipes();
  for (int fd : {pipes.in, pipes.out, pipes.err}) set_nonblocking(fd);
  Feeder in{pipes.in, input.value_or("")};
  Collector out{pipes.out, limits.max_bytes, {}};
  Collector err{pipes.err, limits.max_bytes, {}};
  // Closes whatever is still open on every way out.
  struct CloseAll {
    Feeder& in;
    Collector& out;
    Collector& err;
    ~CloseAll() {
      close_fd(in.fd);
      close_fd(out.fd);
      close_fd(err.fd);
    }
  } close_all{in, out, err};
  in.write_available();

  // Stops the run early: the group dies and is reaped before the reason is told.
  auto stop = [&](RunFailure why) {
    child.kill_group();
    child.wait();
    return std::unexpected(why);
  };
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    if (std::chrono::steady_clock::now() - start > limits.timeout) return stop(RunFailure::timeout);
    if (cancelled()) return stop(RunFailure::cancelled);
    pump(in, out, err, kPollMs);
    auto done = child.exited();
    if (!done) return stop(RunFailure::lost);
    if (*done) break;
  }
  child.kill_group();
  bool success = child.wait();
  auto drain_until = std::chrono::steady_clock::now() + kDrainLimit;
  while ((out.fd >= 0 || err.fd >= 0) && std::chrono::steady_clock::now() < drain_until)
    pump(in, out, err, kPollMs);
  return Captured{std::move(out.bytes), std::move(err.bytes), success};
}

}  // namespace tav::platform
