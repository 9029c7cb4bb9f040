/*
 * Catches fatal signals and leaves one JSON crash summary behind. install_crash_signals does all
 * work that may allocate or is not signal-safe up front: it fills the static path buffers, the
 * pre-escaped head text and the table of loaded objects, then installs on_fatal for each signal
 * while keeping the previous actions. On a signal, on_fatal calls write_summary at most once per
 * process, guarded by g_written and g_handling, then hands the signal back to the saved action.
 * crash_summary_written sets g_written so a summary written elsewhere is not overwritten.
 */
#include "platform/crash_signals.h"

#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <algorithm>

#include "signal_stack.h"

namespace tav::platform {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// g_previous is indexed in the same order as kSignals, and on_fatal finds a signal's slot by
// searching this array.
constexpr int kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);

// Prepared at install; read-only afterwards.
char g_dir[PATH_MAX];
char g_file[PATH_MAX];
char g_temp[PATH_MAX];
// Each field is escaped into a 64-byte buffer, so it is at most 63 bytes; with the 54 bytes of
// fixed text the head stays at or under 243 bytes and is never cut.
char g_head[512];  // source, appVersion and platform members, already escaped

// The objects loaded at install (the executable first), so that a faulting
// instruction is told as the object it lies in and its offset there.
struct Loaded {
  char name[96];
  std::uintptr_t begin, end;
};
constexpr int kMaxLoaded = 64;
// Objects past the 64th are not recorded, so a fault inside one is reported against the
// executable's entry.
Loaded g_loaded[kMaxLoaded];
int g_loaded_count = 0;
struct sigaction g_previous[kSignalCount];

volatile sig_atomic_t g_written = 0;
// g_handling is set before writing, so a second fatal signal raised while the summary is being
// written (a fault inside write_summary, say) skips straight to the hand-over; g_written keeps any
// later signal from writing again.
volatile sig_atomic_t g_handling = 0;

// Never NUL-terminated: its length lives in Out::len, and text past 2047 bytes is dropped.
char g_buffer[2048];

const char* message_for(int sig) {
  switch (sig) {
    case SIGSEGV: return "Lõi Tavella dừng đột ngột: truy cập bộ nhớ không hợp lệ (SIGSEGV)";
    case SIGBUS: return "Lõi Tavella dừng đột ngột: lỗi truy cập bộ nhớ (SIGBUS)";
    case SIGFPE: return "Lõi Tavella dừng đột ngột: lỗi phép tính số học (SIGFPE)";
    case SIGILL: return "Lõi Tavella dừng đột ngột: lệnh máy không hợp lệ (SIGILL)";
    default: return "Lõi Tavella dừng đột ngột: tiến trình bị huỷ (SIGABRT)";
  }
}

// Appending to g_buffer without any library call that might allocate.
struct Out {
  std::size_t len = 0;
  void put(const char* s) {
    while (*s && len + 1 < sizeof(g_buffer)) g_buffer[len++] = *s++;
  }
  // Digits come out least significant first and are copied back reversed, e.g. 255 in base 16
  // gives "ff"; 24 places hold any 64-bit value in base 10 (at most 20 digits).
  void number(std::uint64_t v, unsigned base) {
    char digits[24];
    int n = 0;
    do {
      digits[n++] = "0123456789abcdef"[v % base];
      v /= base;
    } while (v && n < 24);
    while (n && len + 1 < sizeof(g_buffer)) g_buffer[len++] = digits[--n];
  }
};

// Copies `s` into a JSON string body: quotes, backslashes and control
// characters become '_' (only the install-time texts pass through here).
void escape_into(char* out, std::size_t cap, const char* s) {
  std::size_t n = 0;
  for (; *s && n + 1 < cap; ++s)
    out[n++] = (*s == '"' || *s == '\\' || static_cast<unsigned char>(*s) < 0x20) ? '_' : *s;
  out[n] = '\0';
}

// Gives 0 for a null context or an unsupported architecture; the location then reads as the
// executable plus 0x0.
std::uintptr_t fault_pc(void* context) {
  auto* uc = static_cast<ucontext_t*>(context);
  if (!uc) return 0;
#if defined(__x86_64__)
  return static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<std::uintptr_t>(uc->uc_mcontext.pc);
#else
  return 0;
#endif
}

// Retries after EINTR and carries on after partial writes; a write that returns 0 or fails for any
// other reason gives false.
bool write_all(int fd, const char* data, std::size_t len) {
  while (len) {
    ssize_t n = write(fd, data, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    len -= static_cast<std::size_t>(n);
  }
  return true;
}

void write_summary(int sig, void* context) {
  // errno is restored at the end so the interrupted code sees its own value unchanged.
  int saved_errno = errno;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // A clock before the epoch is written as 0 rather than as a negative number cast to unsigned.
  std::int64_t ms = now.tv_sec < 0 ? 0 : std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
  std::uintptr_t pc = fault_pc(context);
  Out out;
  out.put("{\n  \"timestampMs\": ");
  out.number(static_cast<std::uint64_t>(ms), 10);
  out.put(",\n");
  out.put(g_head);
  // Starts from the executable's entry; each later object whose range holds pc replaces it, so the
  // last match wins.
  const Loaded* where = &g_loaded[0];
  for (int i = 0; i < g_loaded_count; ++i)
    if (pc >= g_loaded[i].begin && pc < g_loaded[i].end) where = &g_loaded[i];
  out.put("  \"location\": \"");
  out.put(where->name);
  out.put("+0x");
  // When pc lies below the chosen object's start (no match was found), the absolute address is
  // printed instead of an offset.
  out.number(pc >= where->begin ? pc - where->begin : pc, 16);
  out.put("\",\n  \"message\": \"");
  out.put(message_for(sig));
  out.put("\"\n}");
  // The result is ignored because the directory usually already exists; if it cannot be made, the
  // open below fails and nothing is written.
  mkdir(g_dir, 0777);
  int fd = open(g_temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd >= 0) {
    bool ok = write_all(fd, g_buffer, out.len) && fsync(fd) == 0;
    close(fd);
    // The temporary file is renamed only after a complete, flushed write, so the summary file
    // either holds a whole summary or is left as it was; on failure the temporary file is removed.
    if (ok && rename(g_temp, g_file) == 0) {
      int dir = open(g_dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (dir >= 0) {
        fsync(dir);
        close(dir);
      }
    } else {
      unlink(g_temp);
    }
  }
  errno = saved_errno;
}

void on_fatal(int sig, siginfo_t* info, void* context) {
  if (!g_written && !g_handling) {
    g_handling = 1;
    write_summary(sig, context);
    g_written = 1;
  }
  int index = 0;
  while (index < kSignalCount && kSignals[index] != sig) ++index;
  const struct sigaction& previous = g_previous[index];
  // Hand over: a previous handler runs as it would have; otherwise the
  // default action ends the process by this signal once the handler returns
  // (the signal is blocked until then).
  sigaction(sig, &previous, nullptr);
  // A previous SIGINFO handler gets the original info and context; a previous SIG_IGN also lands
  // in the last branch, so even an ignored signal ends the process here.
  if ((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction) {
    previous.sa_sigaction(sig, info, context);
  } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(sig);
  } else {
    signal(sig, SIG_DFL);
    raise(sig);
  }
}

// The first object reported is the executable itself, with an empty name.
int note_loaded(dl_phdr_info* info, std::size_t, void* exe_name) {
  // Returning non-zero stops dl_iterate_phdr once the table is full.
  if (g_loaded_count == kMaxLoaded) return 1;
  Loaded& l = g_loaded[g_loaded_count];
  l.begin = info->dlpi_addr;
  l.end = info->dlpi_addr;
  // The end is the highest end of any PT_LOAD segment, each segment's address taken relative to
  // the object's load address.
  for (int i = 0; i < info->dlpi_phnum; ++i)
    if (info->dlpi_phdr[i].p_type == PT_LOAD)
      l.end = std::max<std::uintptr_t>(
          l.end, info->dlpi_addr + info->dlpi_phdr[i].p_vaddr + info->dlpi_phdr[i].p_memsz);
  const char* path = g_loaded_count == 0 ? static_cast<const char*>(exe_name) : info->dlpi_name;
  // An unnamed object is not counted, so the next object reuses its slot.
  if (!path || !*path) return 0;
  const char* base = std::strrchr(path, '/');
  escape_into(l.name, sizeof(l.name), base ? base + 1 : path);
  ++g_loaded_count;
  return 0;
}

template <std::size_t N>
void copy_path(char (&out)[N], const std::string& s) {
  // Text longer than N-1 bytes is cut so that the terminator always fits.
  std::size_t n = s.size() < N - 1 ? s.size() : N - 1;
  std::memcpy(out, s.data(), n);
  out[n] = '\0';
}

}  // namespace

void install_crash_signals(const CrashFileSpec& spec) {
  copy_path(g_file, spec.path.string());
  copy_path(g_dir, spec.path.parent_path().string());
  copy_path(g_temp, spec.path.string() + ".crash.tmp");

  char exe[PATH_MAX];
  // readlink does not terminate its output; on failure the name is left empty and "tavella" is
  // used in its place.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
  exe[n > 0 ? n : 0] = '\0';
  // The table is built now because the handler can only read it; walking the loaded objects is not
  // among the async-signal-safe calls.
  dl_iterate_phdr(note_loaded, n > 0 ? exe : const_cast<char*>("tavella"));

  char source[64], version[64], platform_name[64];
  escape_into(source, sizeof(source), spec.source.c_str());
  escape_into(version, sizeof(version), spec.app_version.c_str());
  escape_into(platform_name, sizeof(platform_name), spec.platform.c_str());
  std::string head = std::string("  \"source\": \"") + source + "\",\n  \"appVersion\": \"" +
                     version + "\",\n  \"platform\": \"" + platform_name + "\",\n";
  copy_path(g_head, head);

  ensure_signal_stack();
  for (int i = 0; i < kSignalCount; ++i) {
    struct sigaction action {};
    action.sa_sigaction = on_fatal;
    // With an empty mask and no SA_NODEFER, only the signal being handled is blocked while
    // on_fatal runs.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(kSignals[i], &action, &g_previous[i]);
  }
}

void crash_summary_written() { g_written = 1; }

}  // namespace tav::platform
