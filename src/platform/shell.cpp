#include "platform/shell.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <vector>

namespace tav::platform {
namespace {

using AvailableFn = bool (*)(int*, char***);
using RunFn = void (*)(const char*);
using PickFn = int (*)(int, const char*, const char* const*, int, const char*,
                       void (*)(void*, const char*), void*);
using ConfirmFn = int (*)(const char*);

struct ShellModule {
  AvailableFn available = nullptr;
  RunFn run = nullptr;
  PickFn pick = nullptr;
  ConfirmFn confirm_replace = nullptr;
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
          reinterpret_cast<RunFn>(dlsym(handle, "tavella_shell_run")),
          reinterpret_cast<PickFn>(dlsym(handle, "tavella_shell_pick")),
          reinterpret_cast<ConfirmFn>(dlsym(handle, "tavella_shell_confirm_replace"))};
}

ShellModule& module() {
  static ShellModule m = load_module();
  return m;
}

class ShellDialogs : public FileDialogs {
 public:
  Result<DialogChoice> open(const FileFilter& filter) override { return pick(false, filter, ""); }

  Result<DialogChoice> save(const FileFilter& filter, const std::string& suggested_name) override {
    std::lock_guard<std::mutex> one(one_at_a_time_);
    DialogChoice choice = show(true, filter, suggested_name);
    if (choice.kind != DialogChoice::Kind::path) return choice;
    // The dialog confirmed replacing the name as typed; a name it did not
    // show (the extension added) is confirmed here.
    Path named = choice.path.parent_path() / with_extension(choice.path.filename().string(), filter.extensions);
    if (named != choice.path) {
      std::error_code ec;
      if (std::filesystem::exists(named, ec) &&
          module().confirm_replace(named.filename().c_str()) != 1)
        return DialogChoice{};
      choice.path = named;
    }
    return choice;
  }

 private:
  Result<DialogChoice> pick(bool save, const FileFilter& filter, const std::string& suggested) {
    std::lock_guard<std::mutex> one(one_at_a_time_);
    return show(save, filter, suggested);
  }

  DialogChoice show(bool save, const FileFilter& filter, const std::string& suggested) {
    std::vector<std::string> globs;
    for (const std::string& ext : filter.extensions) globs.push_back(any_case_glob(ext));
    std::vector<const char*> raw;
    for (const std::string& g : globs) raw.push_back(g.c_str());
    DialogChoice choice;
    int answer = module().pick(
        save ? 1 : 0, filter.name.c_str(), raw.data(), static_cast<int>(raw.size()), suggested.c_str(),
        [](void* ctx, const char* path) { static_cast<DialogChoice*>(ctx)->path = path; }, &choice);
    choice.kind = answer == 1   ? DialogChoice::Kind::path
                  : answer == 2 ? DialogChoice::Kind::not_a_path
                                : DialogChoice::Kind::cancelled;
    return choice;
  }

  std::mutex one_at_a_time_;
};

}  // namespace

FileDialogs& shell_dialogs() {
  static ShellDialogs dialogs;
  return dialogs;
}

bool shell_available(int* argc, char*** argv) {
  const char* x = std::getenv("DISPLAY");
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  if ((!x || !*x) && (!wl || !*wl)) return false;
  return module().available && module().run && module().pick && module().confirm_replace &&
         module().available(argc, argv);
}

void run_shell(const std::string& url) { module().run(url.c_str()); }

}  // namespace tav::platform
