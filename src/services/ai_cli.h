// The bridge to the AI command-line tools a teacher may have installed and
// logged in with a subscription: Claude Code ("claude"), Codex ("codex") and
// Antigravity ("agy"). It finds a tool's executable, asks whether it is
// logged in with a subscription, and runs it once per question in a private
// temporary folder with its tools, network and file access switched off,
// the prompt on standard input (never in the arguments, which other users
// can read), a time limit and cancellation that kill the tool and every
// helper it started. No shell ever sees outside input.
//
// `CliTools` is safe to use from several threads at once; the login search
// path is learnt once, on first use.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "platform/fs.h"
#include "platform/process.h"

namespace tav::ai_cli {

// True for "claude_cli", "codex_cli" and "agy_cli".
bool is_cli(std::string_view provider);
// The executable's name; E_INPUT "Nguồn AI gói đăng ký không được hỗ trợ"
// for any other provider.
Result<std::string_view> bin_name(std::string_view provider);
// The label shown to the user (the Antigravity label for an unknown provider).
std::string_view label(std::string_view provider);

// "default", or 1–128 bytes of ASCII letters, digits and "-./:@_" not
// starting with '-'; else E_INPUT "Tên model không hợp lệ".
Status validate_model(std::string_view model);

struct CliInvocation {
  std::vector<std::string> args;
  platform::Path working_dir;
  std::optional<platform::Path> output_file;  // Codex writes its answer there
};
// The tool's arguments with every capability it offers switched off.
Result<CliInvocation> build_invocation(std::string_view provider,
                                       const platform::Path& working_dir,
                                       std::string_view model);

// The answer in a tool's output, or why there is none.
Result<std::string> parse_output(std::string_view provider, bool success, std::string_view out,
                                 std::string_view err, const std::optional<std::string>& file_text);
// A usage limit (E_QUOTA), a missing login (E_NO_KEY) or any other failure
// (E_PROVIDER), told from the words of the tool's output.
AppError classify_failure(std::string_view provider, std::string_view out, std::string_view err);

struct CliStatus {
  std::string provider;
  std::string label;
  bool installed = false;
  std::optional<std::string> path;
  std::optional<bool> logged_in;
  std::optional<std::string> plan;
  std::string detail;
};
nlohmann::ordered_json to_json(const CliStatus& s);

// What the bridge takes from the process environment.
struct CliEnv {
  std::optional<std::string> home;
  std::optional<std::string> shell;
  std::string path;                   // the program's own PATH ("" when unset)
  std::vector<std::string> environ;   // "NAME=value", handed on to the tools
  std::vector<platform::Path> system_dirs = {"/opt/homebrew/bin", "/usr/local/bin", "/usr/bin"};
  platform::Path temp_dir;

  static CliEnv from_process();
};

class CliTools {
 public:
  explicit CliTools(CliEnv env) : env_(std::move(env)) {}

  // The first candidate folder holding a regular file (links followed)
  // named `name`: the usual per-user install folders under HOME, the system
  // folders, then the login search path.
  std::optional<platform::Path> resolve_binary(std::string_view name);
  // The PATH of a login shell (SHELL, else /bin/sh), then ':' and the
  // program's own PATH; the program's PATH alone when the shell fails.
  const std::string& login_path();

  // The three tools, in the order Claude, Codex, Antigravity.
  std::vector<CliStatus> status_all();
  CliStatus status(std::string_view provider);
  // Probes the tool at `path`; `cancel` stops the probe early (then the
  // tool counts as not logged in).
  CliStatus status_with(std::string_view provider, const platform::Path& path,
                        const std::atomic<bool>* cancel);

  // One question to the tool, after the proxy checked consent, the request,
  // the model's characters and that no image is attached.
  Result<std::string> ask(std::string_view provider, std::string_view model,
                          std::string_view request_id, std::string_view prompt,
                          const std::atomic<bool>& cancel);

  // Ends running status probes (requests have their own cancel flags).
  void stop() { stopping_ = true; }

 private:
  platform::SpawnSpec base_command(const platform::Path& exe,
                                   const std::optional<platform::Path>& cwd);

  const CliEnv env_;
  std::once_flag login_once_;
  std::string login_path_;
  std::atomic<bool> stopping_{false};
};

}  // namespace tav::ai_cli
