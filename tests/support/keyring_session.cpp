#include "support/keyring_session.h"

#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "support/child_env.h"

namespace tav::testing {
namespace {

// Starts the daemon with the password on its stdin, waits until it owns the
// Secret Service name (so that nothing else gets activated in its place),
// prints the bus address and stays until its own stdin closes.
constexpr const char* kScript = R"(
printf '%s' "$1" | gnome-keyring-daemon --foreground --unlock --components=secrets \
  >/dev/null 2>&1 &
i=0
until dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.ListNames 2>/dev/null | grep -q org.freedesktop.secrets; do
  i=$((i + 1))
  [ "$i" -gt 200 ] && exit 1
  sleep 0.05
done
echo "$DBUS_SESSION_BUS_ADDRESS"
read -r _
)";

// One line from `fd`, waiting at most `limit`.
std::string read_line(int fd, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  std::string line;
  char c;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    if (::read(fd, &c, 1) != 1) break;
    if (c == '\n') return line;
    line += c;
  }
  return "";
}

}  // namespace

KeyringSession::KeyringSession(const std::filesystem::path& dir) {
  for (const char* sub : {"home", "data", "config", "cache", "runtime"})
    std::filesystem::create_directories(dir / sub);
  ::chmod((dir / "runtime").c_str(), 0700);
  platform::SpawnSpec spec{
      .program = "/usr/bin/dbus-run-session",
      .args = {"--", "/bin/sh", "-c", kScript, "sh", "tavella-test-keyring"},
      .env = environment_with({"HOME=" + (dir / "home").string(),
                               "XDG_DATA_HOME=" + (dir / "data").string(),
                               "XDG_CONFIG_HOME=" + (dir / "config").string(),
                               "XDG_CACHE_HOME=" + (dir / "cache").string(),
                               "XDG_RUNTIME_DIR=" + (dir / "runtime").string()}),
      .in = platform::SpawnSpec::Stream::pipe,
      .out = platform::SpawnSpec::Stream::pipe,
      .err = platform::SpawnSpec::Stream::null};
  auto child = platform::Child::spawn(spec);
  if (!child) throw std::runtime_error("keyring session: dbus-run-session did not start");
  session_.emplace(std::move(*child));
  std::string bus = read_line(session_->out_fd(), std::chrono::seconds(10));
  if (bus.empty()) throw std::runtime_error("keyring session: no Secret Service came up");
  ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
}

KeyringSession::~KeyringSession() {
  // Closing its stdin ends the script, and with it the bus and the daemon;
  // the child's destructor kills whatever of the group is left.
  session_->close_in();
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace tav::testing
