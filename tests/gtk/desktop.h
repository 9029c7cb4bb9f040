// A private X display (Xvfb) and session bus for a GTK test process, with a
// window manager when asked, and a scratch folder. Xvfb, dbus-daemon and
// evilwm come with the project's setup: a test whose desktop cannot start
// fails.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tav::gtktest {

// A child process, ended with SIGTERM when the object goes.
struct Child {
  pid_t pid = -1;
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();
};

// Starts `argv` with its stdout on a pipe and returns the first line it
// prints ("" when it could not start or printed nothing).
std::string start_reading_line(Child& child, std::vector<std::string> argv);

// Points DISPLAY and DBUS_SESSION_BUS_ADDRESS of this process at a private
// X server and session bus.
class Desktop {
 public:
  Desktop() = default;
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;
  // The process's own session-bus connection (GTK's file chooser opens it)
  // would end the process when this bus goes away.
  ~Desktop();

  bool start();
  // Starts a window manager (evilwm: small, and it carries out the EWMH
  // state requests such as full screen, which bare Xvfb leaves unanswered)
  // and waits until it manages the screen. Call after start().
  bool start_window_manager();
  const std::string& bus() const { return bus_; }

 private:
  Child x_, bus_daemon_, window_manager_;
  std::string bus_;
};

// A fresh folder under /tmp, removed afterwards.
struct Scratch {
  std::filesystem::path path;
  Scratch();
  ~Scratch();
  std::filesystem::path operator/(const std::string& name) const { return path / name; }
};

}  // namespace tav::gtktest
