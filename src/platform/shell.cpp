#include "platform/shell.h"

#include <dlfcn.h>

#include <filesystem>

namespace tav::platform {
namespace {

using AvailableFn = bool (*)(int*, char***);
using RunFn = void (*)(const char*);

struct ShellModule {
  AvailableFn available = nullptr;
  RunFn run = nullptr;
};

// The window module sits beside the executable.
ShellModule load_module() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  auto path = exe.parent_path() / "libtavella_shell.so";
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return {};
  return {reinterpret_cast<AvailableFn>(dlsym(handle, "tavella_shell_available")),
          reinterpret_cast<RunFn>(dlsym(handle, "tavella_shell_run"))};
}

ShellModule& module() {
  static ShellModule m = load_module();
  return m;
}

}  // namespace

bool shell_available(int* argc, char*** argv) {
  const char* x = std::getenv("DISPLAY");
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  if ((!x || !*x) && (!wl || !*wl)) return false;
  return module().available && module().run && module().available(argc, argv);
}

void run_shell(const std::string& url) { module().run(url.c_str()); }

}  // namespace tav::platform
