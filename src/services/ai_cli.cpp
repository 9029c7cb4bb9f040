/*
 * Runs local AI command-line tools against the user's subscription. A fixed table maps each
 * provider id to its executable, label and login hint. CliTools finds the executable in folders
 * under HOME, in configured system folders and on the login shell's PATH. ask checks the model
 * name, probes the login status, refuses API-key logins, and then runs the tool in a fresh
 * temporary folder, passing the prompt as input under a time limit and a cancel flag. Variables
 * that would redirect a tool to a key or another server are removed from every child's
 * environment. Output is decoded per provider, and failures are sorted into quota, login or
 * provider errors by keywords.
 */
#include "services/ai_cli.h"

#include <cstdlib>
#include <filesystem>

#include "services/ai_requests.h"
#include "services/text.h"

namespace tav::ai_cli {
namespace {

using std::chrono::seconds;

// Each row ties a provider id to its executable name, display label and login hint. kTools[2] is
// the fallback when the lookup in label, classify_failure, status or status_with finds no row.
struct Tool {
  std::string_view provider, bin, label, login_hint;
};
constexpr Tool kTools[] = {
    {"claude_cli", "claude", "Gói Claude (Claude Code)", "chạy `claude` rồi gõ /login"},
    {"codex_cli", "codex", "Gói ChatGPT (Codex)", "chạy `codex login`"},
    {"agy_cli", "agy", "Gói Google (Antigravity)", "mở `agy` và đăng nhập"},
};

// Bounds the request run in ask; agy_cli is also given its own --print-timeout of 110s, which is
// below this.
constexpr seconds kAskLimit{120};
// Bounds each login-status probe, including the one ask runs before the request.
constexpr seconds kProbeLimit{10};
// If the login shell exceeds this, login_path keeps the process PATH.
constexpr seconds kLoginShellLimit{4};
// At most 2 MiB of the answer file is read.
constexpr std::size_t kAnswerFileMax = 2u << 20;

// The variables that would point a tool at a paid API key or at another
// server instead of the teacher's subscription.
constexpr std::string_view kRemovedVariables[] = {
    "ANTHROPIC_API_KEY", "ANTHROPIC_AUTH_TOKEN", "ANTHROPIC_BASE_URL", "CLAUDECODE",
    "CLAUDE_CODE_ENTRYPOINT", "OPENAI_API_KEY", "OPENAI_BASE_URL", "GEMINI_API_KEY",
};

// Printed around the login shell's PATH, so that whatever a profile prints
// first cannot spoil the first entry.
constexpr std::string_view kPathBegin = "<<tavella-path>>";
// login_path searches with rfind for both markers, so it takes the last printed pair and ignores
// anything a profile echoes before the command's output.
constexpr std::string_view kPathEnd = "<</tavella-path>>";

// The one-argument value of Antigravity's --settings: no access outside its
// folder and every permission denied.
constexpr std::string_view kAgySettings =
    R"({"allowNonWorkspaceAccess":false,"permissions":{"allow":[],"deny":["*"]}})";

// Claude Code's authMethod for a login through its web subscription.
constexpr std::string_view kClaudeWebLogin = "claude.ai";

// Linear search that returns nullptr for an unknown provider. Callers either report that as an
// input error or substitute kTools[2].
const Tool* find_tool(std::string_view provider) {
  for (const Tool& t : kTools)
    if (t.provider == provider) return &t;
  return nullptr;
}

std::string not_logged_in(const Tool& tool) {
  return std::string(tool.label) + " chưa đăng nhập: " + std::string(tool.login_hint) +
         ", rồi thử lại";
}

bool contains(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}

// Only ASCII letters change, so bytes of non-ASCII UTF-8 text pass through untouched and keyword
// matching stays byte-based.
std::string ascii_lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Returns a discarded value instead of throwing on bad JSON; callers test is_discarded or
// is_object.
nlohmann::json parse_lenient(std::string_view text) {
  return nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
}

// Gives an empty string for a non-object, a missing key or a non-string value, so callers cannot
// tell these apart from an empty member.
std::string string_member(const nlohmann::json& obj, const char* key) {
  if (!obj.is_object()) return "";
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : "";
}

AppError empty_answer() {
  return AppError{ErrorCode::E_PROVIDER, "AI qua gói đăng ký trả kết quả rỗng", true, {}};
}

// Maps run_capture failures to user-facing errors. A timeout names the limit, e.g. 120 seconds,
// and also records it as timeoutSec; lost falls through to the I/O error after the switch.
AppError run_error(platform::RunFailure failure, seconds limit) {
  switch (failure) {
    case platform::RunFailure::spawn:
      return AppError{ErrorCode::E_UNSUPPORTED, "Không chạy được lệnh AI trên máy", false, {}};
    case platform::RunFailure::timeout:
      return AppError{ErrorCode::E_TIMEOUT,
                      "AI không trả lời trong " + std::to_string(limit.count()) + " giây", true, {}}
          .with_num("timeoutSec", static_cast<double>(limit.count()));
    case platform::RunFailure::cancelled: return cancelled_error();
    case platform::RunFailure::lost: break;
  }
  return AppError{ErrorCode::E_IO, "Mất liên lạc với tiến trình AI", true, {}};
}

// A run's output as text.
struct TextRun {
  std::string out, err;
  bool success;
};

// A run_capture failure passes through unchanged as the unexpected value. On success the exit flag
// is kept, and both streams are passed through text::valid_utf8 before any parsing.
std::expected<TextRun, platform::RunFailure> run_text(platform::SpawnSpec spec,
                                                      std::optional<std::string_view> input,
                                                      seconds limit,
                                                      const std::atomic<bool>* cancel) {
  auto run = platform::run_capture(std::move(spec), input, {.timeout = limit, .cancel = cancel});
  if (!run) return std::unexpected(run.error());
  return TextRun{text::valid_utf8(run->out), text::valid_utf8(run->err), run->success};
}

// A request's private folder, removed with everything in it on every path.
class TempWorkdir {
 public:
  // Example: request id "ab/../c!d" keeps only a, b, c and d, giving the prefix
  // "tavella-ai-abcd-". Only the first 64 characters of the id are considered.
  static Result<TempWorkdir> create(const platform::Path& temp_dir, std::string_view request_id) {
    std::string prefix = "tavella-ai-";
    // Only the id's safe characters reach the name: no separator, no "..".
    for (char c : request_id.substr(0, 64))
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
          c == '_' || c == '-')
        prefix += c;
    prefix += '-';
    auto dir = platform::fs().create_temp_dir(temp_dir, prefix);
    if (!dir)
      return fail(AppError{ErrorCode::E_IO, "Không tạo được thư mục tạm cho AI", true, {}});
    return TempWorkdir(std::move(*dir));
  }
  // The moved-from object is left with an empty path, so only one object ever removes the folder.
  TempWorkdir(TempWorkdir&& o) noexcept : path_(std::exchange(o.path_, {})) {}
  // The result of remove_tree is ignored because a destructor has no way to report it.
  ~TempWorkdir() {
    if (!path_.empty()) (void)platform::fs().remove_tree(path_);
  }
  const platform::Path& path() const { return path_; }

 private:
  explicit TempWorkdir(platform::Path path) : path_(std::move(path)) {}
  platform::Path path_;
};

// Any open or read failure, including a tool that wrote no file, gives nullopt. parse_output turns
// that into an empty-answer error.
std::optional<std::string> read_answer_file(const platform::Path& path) {
  auto file = platform::open_file(path, platform::OpenMode::read);
  if (!file) return std::nullopt;
  auto bytes = platform::fs().read(file->fd(), kAnswerFileMax);
  if (!bytes) return std::nullopt;
  return text::valid_utf8(*bytes);
}

// Codex's own words when logged in: "Logged in using ChatGPT" or "… an API key".
void read_codex_status(CliStatus& s, const TextRun& run) {
  // Both streams are searched, and a zero exit status is also required. Any logged-in text without
  // "ChatGPT" is treated as an API-key login.
  std::string all = run.out + "\n" + run.err;
  s.logged_in = run.success && contains(all, "Logged in");
  if (*s.logged_in) s.plan = contains(all, "ChatGPT") ? "ChatGPT" : "API key";
}

// Claude's status object, possibly with text around it.
void read_claude_status(CliStatus& s, const TextRun& run) {
  // logged_in starts false, so every early return reports logged out. The JSON is cut from the
  // first '{' to the last '}', so "note {...} done" parses only the braced part.
  s.logged_in = false;
  std::size_t open = run.out.find('{'), close = run.out.rfind('}');
  if (open == std::string::npos || close == std::string::npos || close < open) return;
  nlohmann::json status = parse_lenient(std::string_view(run.out).substr(open, close - open + 1));
  if (!status.is_object()) return;
  auto logged = status.find("loggedIn");
  s.logged_in = logged != status.end() && logged->is_boolean() && logged->get<bool>();
  if (!*s.logged_in) return;
  auto method = status.find("authMethod");
  bool web = method != status.end() && method->is_string() && *method == kClaudeWebLogin;
  auto type = status.find("subscriptionType");
  // A login other than the web one is marked "API key", which ask later refuses. A web login
  // without a string subscriptionType leaves plan unset.
  if (!web)
    s.plan = "API key";
  else if (type != status.end() && type->is_string())
    s.plan = type->get<std::string>();
}

}  // namespace

bool is_cli(std::string_view provider) { return find_tool(provider) != nullptr; }

Result<std::string_view> bin_name(std::string_view provider) {
  if (const Tool* t = find_tool(provider)) return t->bin;
  return fail(AppError::input("Nguồn AI gói đăng ký không được hỗ trợ"));
}

// An unknown provider gets kTools[2]'s label instead of an error.
std::string_view label(std::string_view provider) {
  const Tool* t = find_tool(provider);
  return t ? t->label : kTools[2].label;
}

// "default" means no model flag is added at all. Any other name must be 1 to 128 characters from
// the allowed set and must not start with '-', so it cannot be read as an option: "abc.1" passes,
// while "-x" and "a b" fail.
Status validate_model(std::string_view model) {
  if (model == "default") return {};
  bool ok = !model.empty() && model.size() <= 128 && model.front() != '-';
  for (char c : model)
    ok = ok && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '.' || c == '/' || c == ':' || c == '@' || c == '_');
  if (!ok) return fail(AppError::input("Tên model không hợp lệ"));
  return {};
}

// The model is validated first because it becomes an argv element. codex_cli runs read-only in
// working_dir with the listed features disabled and writes its answer to answer.txt there. Its "-"
// argument, which has it read the prompt from input, is appended last, after the model flag. Only
// codex_cli uses -m instead of --model.
Result<CliInvocation> build_invocation(std::string_view provider,
                                       const platform::Path& working_dir,
                                       std::string_view model) {
  TAV_TRY(validate_model(model));
  CliInvocation inv{.working_dir = working_dir};
  std::string model_flag = "--model";
  if (provider == "codex_cli") {
    std::string dir = working_dir.string();
    inv.args = {"exec", "--ephemeral", "--ignore-user-config", "--ignore-rules",
                "--skip-git-repo-check", "--sandbox", "read-only", "-C", dir};
    for (const char* feature : {"shell_tool", "unified_exec", "apps", "browser_use",
                                "in_app_browser", "image_generation", "view_image",
                                "search_tool", "tool_search"}) {
      inv.args.push_back("--disable");
      inv.args.push_back(feature);
    }
    inv.output_file = working_dir / "answer.txt";
    // The elements are built as std::string because the output path is not a literal.
    for (std::string a : {std::string("-c"), std::string("web_search=disabled"), std::string("-o"),
                          inv.output_file->string()})
      inv.args.push_back(std::move(a));
    model_flag = "-m";
  } else if (provider == "claude_cli") {
    inv.args = {"-p", "--tools", "", "--strict-mcp-config", "--setting-sources", "",
                "--disable-slash-commands", "--no-session-persistence", "--output-format", "json"};
  } else if (provider == "agy_cli") {
    inv.args = {"--sandbox", "--disable-slash-commands", "--output-format", "json",
                "--print-timeout", "110s", "--settings", std::string(kAgySettings)};
  } else {
    return fail(AppError::input("Nguồn AI gói đăng ký không được hỗ trợ"));
  }
  if (model != "default") {
    inv.args.push_back(model_flag);
    inv.args.emplace_back(model);
  }
  if (provider == "codex_cli") inv.args.push_back("-");
  return inv;
}

AppError classify_failure(std::string_view provider, std::string_view out, std::string_view err) {
  std::string all = ascii_lower(std::string(out) + "\n" + std::string(err));
  auto any = [&](std::initializer_list<std::string_view> words) {
    for (std::string_view w : words)
      if (contains(all, w)) return true;
    return false;
  };
  if (any({"rate limit", "usage limit", "quota", "429"}))
    return AppError{ErrorCode::E_QUOTA, "Gói đăng ký đã hết hạn mức, hãy thử lại sau", false, {}};
  // Quota words are checked before login words, so output mentioning both, such as "429" next to
  // "login", becomes a quota error. Both streams are lowercased and searched together, so "401"
  // anywhere counts as a login failure.
  const Tool& tool = find_tool(provider) ? *find_tool(provider) : kTools[2];
  if (any({"not logged in", "login", "credentials", "unauthorized", "authenticate", "401"}))
    return AppError{ErrorCode::E_NO_KEY, not_logged_in(tool), false, {}};
  return AppError{ErrorCode::E_PROVIDER, std::string(tool.label) + " báo lỗi", true, {}};
}

// codex_cli is judged by its exit status and answer file. The other providers are judged by JSON
// on trimmed stdout, whatever their exit status. claude_cli with is_error true is classified from
// its result text, and any other provider needs status "SUCCESS". An answer that is only
// whitespace becomes empty_answer.
Result<std::string> parse_output(std::string_view provider, bool success, std::string_view out,
                                 std::string_view err, const std::optional<std::string>& file_text) {
  std::string answer;
  if (provider == "codex_cli") {
    if (!success) return fail(classify_failure(provider, out, err));
    answer = file_text.value_or("");
  } else {
    nlohmann::json reply = parse_lenient(text::trim(out));
    if (reply.is_discarded()) return fail(classify_failure(provider, out, err));
    if (provider == "claude_cli") {
      auto is_error = reply.is_object() ? reply.find("is_error") : reply.end();
      if (reply.is_object() && is_error != reply.end() && *is_error == true)
        return fail(classify_failure(provider, string_member(reply, "result"), err));
      answer = string_member(reply, "result");
    } else {
      if (string_member(reply, "status") != "SUCCESS")
        return fail(classify_failure(provider, out, err));
      answer = string_member(reply, "response");
    }
  }
  if (text::trim(answer).empty()) return fail(empty_answer());
  return answer;
}

// Unset optional fields become JSON null instead of being left out, and ordered_json keeps the
// keys in insertion order.
nlohmann::ordered_json to_json(const CliStatus& s) {
  using J = nlohmann::ordered_json;
  J out;
  out["provider"] = s.provider;
  out["label"] = s.label;
  out["installed"] = s.installed;
  out["path"] = s.path ? J(*s.path) : J();
  out["loggedIn"] = s.logged_in ? J(*s.logged_in) : J();
  out["plan"] = s.plan ? J(*s.plan) : J();
  out["detail"] = s.detail;
  return out;
}

// If temp_directory_path fails, /tmp is used. A missing HOME or SHELL stays nullopt, and a missing
// PATH becomes an empty string.
CliEnv CliEnv::from_process() {
  auto var = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  std::error_code ec;
  platform::Path temp = std::filesystem::temp_directory_path(ec);
  return CliEnv{.home = var("HOME"),
                .shell = var("SHELL"),
                .path = text::valid_utf8(var("PATH").value_or("")),
                .environ = platform::current_environment(),
                .temp_dir = ec ? platform::Path("/tmp") : temp};
}

// Computed once per CliTools under call_once; concurrent callers wait for the first run. The
// result starts as the process PATH. A non-empty PATH printed between the markers is put in front,
// so "/opt/x/bin" gives "/opt/x/bin:" followed by the process PATH. A failed, timed-out or
// cancelled shell keeps the process PATH.
const std::string& CliTools::login_path() {
  std::call_once(login_once_, [this] {
    login_path_ = env_.path;
    platform::SpawnSpec shell{.program = env_.shell.value_or("/bin/sh"),
                              .args = {"-l", "-c",
                                       "printf '%s' \"" + std::string(kPathBegin) + "$PATH" +
                                           std::string(kPathEnd) + "\""},
                              .env = env_.environ};
    auto run = run_text(std::move(shell), std::nullopt, kLoginShellLimit, &stopping_);
    if (!run || !run->success) return;
    std::size_t begin = run->out.rfind(kPathBegin);
    std::size_t end = run->out.rfind(kPathEnd);
    if (begin == std::string::npos || end == std::string::npos || end < begin) return;
    std::string_view found = text::trim(
        std::string_view(run->out).substr(begin + kPathBegin.size(), end - begin - kPathBegin.size()));
    if (!found.empty()) login_path_ = std::string(found) + ":" + env_.path;
  });
  return login_path_;
}

// The search order is fixed folders under HOME, then env_.system_dirs, then each non-empty entry
// of the login PATH, with empty segments from "::" skipped. The first regular file with that name
// wins.
std::optional<platform::Path> CliTools::resolve_binary(std::string_view name) {
  std::vector<platform::Path> dirs;
  if (env_.home) {
    platform::Path home(*env_.home);
    for (const char* sub : {".local/bin", ".claude/local", ".npm-global/bin", "Library/pnpm",
                            ".local/share/pnpm", ".bun/bin", ".volta/bin", "AppData/Roaming/npm"})
      dirs.push_back(home / sub);
  }
  dirs.insert(dirs.end(), env_.system_dirs.begin(), env_.system_dirs.end());
  std::string_view search = login_path();
  while (!search.empty()) {
    std::size_t colon = search.find(':');
    std::string_view segment = search.substr(0, colon);
    if (!segment.empty()) dirs.emplace_back(segment);
    search = colon == std::string_view::npos ? std::string_view() : search.substr(colon + 1);
  }
  for (const platform::Path& dir : dirs) {
    platform::Path candidate = dir / name;
    auto info = platform::fs().stat(candidate);
    if (info && *info && (*info)->is_regular) return candidate;
  }
  return std::nullopt;
}

// Copies the process environment without PATH and without any name in kRemovedVariables, then
// appends PATH set to login_path. An entry without '=' is compared by its whole text.
platform::SpawnSpec CliTools::base_command(const platform::Path& exe,
                                           const std::optional<platform::Path>& cwd) {
  platform::SpawnSpec spec{.program = exe, .cwd = cwd};
  for (const std::string& entry : env_.environ) {
    std::string_view name = std::string_view(entry).substr(0, entry.find('='));
    bool removed = name == "PATH";
    for (std::string_view r : kRemovedVariables) removed = removed || name == r;
    if (!removed) spec.env.push_back(entry);
  }
  spec.env.push_back("PATH=" + login_path());
  return spec;
}

// When the tool is not installed, only the "not installed" detail is set, and logged_in and plan
// stay unset, which to_json shows as null.
CliStatus CliTools::status(std::string_view provider) {
  const Tool& tool = find_tool(provider) ? *find_tool(provider) : kTools[2];
  if (auto path = resolve_binary(tool.bin)) return status_with(provider, *path, &stopping_);
  return CliStatus{.provider = std::string(provider),
                   .label = std::string(tool.label),
                   .detail = "Chưa cài lệnh `" + std::string(tool.bin) + "`"};
}

// agy_cli runs no probe, so its logged_in stays unset. For the other providers, a probe that fails
// to run counts as logged out, so logged_in is always set before the detail is chosen from it.
CliStatus CliTools::status_with(std::string_view provider, const platform::Path& path,
                                const std::atomic<bool>* cancel) {
  const Tool& tool = find_tool(provider) ? *find_tool(provider) : kTools[2];
  CliStatus s{.provider = std::string(provider),
              .label = std::string(tool.label),
              .installed = true,
              .path = path.string()};
  if (provider == "agy_cli") {
    s.detail = "Đã cài; trạng thái đăng nhập chỉ biết khi gửi yêu cầu đầu tiên";
    return s;
  }
  platform::SpawnSpec probe = base_command(path, std::nullopt);
  if (provider == "codex_cli")
    probe.args = {"login", "status"};
  else
    probe.args = {"auth", "status", "--json"};
  auto run = run_text(std::move(probe), std::nullopt, kProbeLimit, cancel);
  if (!run)
    s.logged_in = false;
  else if (provider == "codex_cli")
    read_codex_status(s, *run);
  else
    read_claude_status(s, *run);
  if (!*s.logged_in)
    s.detail = not_logged_in(tool);
  else if (s.plan == "API key")
    s.detail = "Đang đăng nhập bằng khoá API (tính phí theo lượt), không phải gói đăng ký";
  else
    s.detail = "Sẵn sàng";
  return s;
}

// One status per table row, in table order. Each status is resolved in turn, and each probe may
// take up to kProbeLimit.
std::vector<CliStatus> CliTools::status_all() {
  std::vector<CliStatus> all;
  for (const Tool& t : kTools) all.push_back(status(t.provider));
  return all;
}

// The model and provider are checked before any process runs. The status probe shares the caller's
// cancel flag, and a cancel seen after the probe wins over its result. logged_in is compared with
// false, so an unset value (agy_cli) goes on to the request.
Result<std::string> CliTools::ask(std::string_view provider, std::string_view model,
                                  std::string_view request_id, std::string_view prompt,
                                  const std::atomic<bool>& cancel) {
  TAV_TRY(validate_model(model));
  TAV_ASSIGN(std::string_view name, bin_name(provider));
  // Dereferencing is sound because bin_name has just succeeded for this provider.
  const Tool& tool = *find_tool(provider);
  auto path = resolve_binary(name);
  if (!path)
    return fail(AppError{ErrorCode::E_NO_KEY,
                         "Chưa cài " + std::string(tool.label) + " trên máy này", false, {}});
  CliStatus status = status_with(provider, *path, &cancel);
  if (cancel.load()) return fail(cancelled_error());
  if (status.logged_in == false)
    return fail(AppError{ErrorCode::E_NO_KEY, not_logged_in(tool), false, {}});
  if (status.plan == "API key")
    return fail(AppError{ErrorCode::E_NO_KEY,
                         std::string(tool.label) +
                             " đang đăng nhập bằng khoá API (tính phí theo lượt), không phải gói "
                             "đăng ký. Hãy đăng nhập lại bằng tài khoản gói, hoặc chọn nguồn khoá "
                             "API trong Cài đặt",
                         false,
                         {}});

  // The folder lives until ask returns, so the answer file is still there when it is read after
  // the run.
  TAV_ASSIGN(TempWorkdir dir, TempWorkdir::create(env_.temp_dir, request_id));
  TAV_ASSIGN(CliInvocation inv, build_invocation(provider, dir.path(), model));
  platform::SpawnSpec command = base_command(*path, dir.path());
  command.args = std::move(inv.args);
  auto run = run_text(std::move(command), prompt, kAskLimit, &cancel);
  if (!run) return fail(run_error(run.error(), kAskLimit));
  // The answer file is read only after the process has ended, and only codex_cli sets output_file.
  std::optional<std::string> file_text;
  if (inv.output_file) file_text = read_answer_file(*inv.output_file);
  return parse_output(provider, run->success, run->out, run->err, file_text);
}

}  // namespace tav::ai_cli
