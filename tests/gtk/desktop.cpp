#include "desktop.h"

#include <gio/gio.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace tav::gtktest {

namespace fs = std::filesystem;

Child::~Child() {
  if (pid > 0) {
    // The whole group: what the child started (the bus's activated
    // accessibility services) would otherwise outlive the test holding its
    // output open, and the test runner would wait on it until its time limit.
    kill(-pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
}

namespace {

// Starts `argv` with its stdout on `out` (-1: inherited).
void spawn(Child& child, std::vector<std::string> argv, int out) {
  child.pid = fork();
  if (child.pid != 0) return;
  // Leads a process group of its own (ended whole), and ends with the test,
  // even one killed by its time limit.
  setpgid(0, 0);
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (out >= 0) dup2(out, 1);
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

// True once a window manager has announced itself on the default screen.
bool window_manager_running() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  bool found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, AnyPropertyType, &type,
                                  &format, &count, &after, &data) == Success &&
               count == 1;
  if (data) XFree(data);
  XCloseDisplay(display);
  return found;
}

}  // namespace

std::string start_reading_line(Child& child, std::vector<std::string> argv) {
  int out[2];
  if (pipe(out) != 0) return "";
  spawn(child, std::move(argv), out[1]);
  close(out[1]);
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  return line;
}

bool Desktop::start() {
  if (access("/usr/bin/Xvfb", X_OK) != 0 || access("/usr/bin/dbus-daemon", X_OK) != 0) return false;
  std::string display =
      start_reading_line(x_, {"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x800x24"});
  if (display.empty()) return false;
  bus_ = start_reading_line(bus_daemon_, {"dbus-daemon", "--session", "--nofork", "--print-address=1"});
  if (bus_.empty()) return false;
  setenv("DISPLAY", (":" + display).c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  setenv("DBUS_SESSION_BUS_ADDRESS", bus_.c_str(), 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  setenv("GDK_BACKEND", "x11", 1);
  return true;
}

bool Desktop::start_window_manager() {
  if (access("/usr/bin/evilwm", X_OK) != 0) return false;
  // Its default font is not among the X server's own; "fixed" is.
  spawn(window_manager_, {"evilwm", "-fn", "fixed"}, -1);
  for (int i = 0; i < 200; ++i) {
    if (window_manager_running()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

Desktop::~Desktop() {
  if (bus_.empty()) return;
  if (GDBusConnection* own = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
    g_dbus_connection_set_exit_on_close(own, FALSE);
    g_object_unref(own);
  }
}

Scratch::Scratch() {
  std::string pattern = (fs::temp_directory_path() / "tavella-gtk-XXXXXX").string();
  path = mkdtemp(pattern.data());
}

Scratch::~Scratch() { fs::remove_all(path); }

}  // namespace tav::gtktest
