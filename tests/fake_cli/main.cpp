// A stand-in for the AI command-line tools, linked by tests under the names
// "claude", "codex" and "agy" (the name it was started by says which tool it
// plays). Status probes answer from FAKE_CLI_LOGIN ("subscription",
// "api_key" or "none"). A question records its argv, environment, working
// directory and stdin as JSON into the file FAKE_CLI_RECORD, then plays
// FAKE_CLI_PLAY:
//   answer        the tool's usual success output
//   usage_limit   a failure that reports a usage limit
//   blank         a success whose answer is blank
//   flood         5 MiB on stdout, then success
//   hang          never ends
//   grandchild    starts a helper that holds stdout and never ends, writes
//                 its pid into FAKE_CLI_RECORD + ".helper", then hangs
//   orphan        the same helper, then exits at once
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

[[noreturn]] void hang() {
  for (;;) pause();
}

int status_probe(const std::string& tool) {
  std::string login = env("FAKE_CLI_LOGIN");
  if (tool == "codex") {
    if (login == "none") {
      std::cout << "Not logged in\n";
      return 1;
    }
    std::cerr << (login == "api_key" ? "Logged in using an API key - sk-proj-***\n"
                                     : "Logged in using ChatGPT\n");
    return 0;
  }
  // Claude prints its JSON with a notice around it.
  nlohmann::json s = {{"loggedIn", login != "none"}};
  if (login == "subscription") {
    s["authMethod"] = "claude.ai";
    s["subscriptionType"] = "max";
  } else if (login == "api_key") {
    s["authMethod"] = "api_key";
    s["subscriptionType"] = "max";
  }
  std::cout << "Checking credentials…\n" << s.dump(2) << "\nDone.\n";
  return login == "none" ? 1 : 0;
}

void record(const std::vector<std::string>& args, const std::string& input) {
  std::vector<std::string> vars;
  for (char** e = environ; *e; ++e) vars.emplace_back(*e);
  nlohmann::json r = {{"argv", args},
                      {"env", vars},
                      {"cwd", std::filesystem::current_path().string()},
                      {"stdin", input}};
  std::ofstream(env("FAKE_CLI_RECORD")) << r.dump();
}

void start_helper() {
  pid_t pid = fork();
  if (pid == 0) hang();  // keeps the inherited stdout open
  std::ofstream(env("FAKE_CLI_RECORD") + ".helper") << pid;
}

int answer(const std::string& tool, const std::vector<std::string>& args, bool blank) {
  std::string text = blank ? "  \n " : "Trả lời từ " + tool;
  if (tool == "codex") {
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
      if (args[i] == "-o") std::ofstream(args[i + 1]) << text;
    std::cout << "codex session log\n";
  } else if (tool == "claude") {
    std::cout << nlohmann::json{{"type", "result"}, {"is_error", false}, {"result", text}}.dump();
  } else {
    std::cout << nlohmann::json{{"status", "SUCCESS"}, {"response", text}}.dump();
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string tool = std::filesystem::path(argv[0]).filename();
  std::vector<std::string> args(argv + 1, argv + argc);
  if ((tool == "codex" && args == std::vector<std::string>{"login", "status"}) ||
      (tool == "claude" && args == std::vector<std::string>{"auth", "status", "--json"}))
    return status_probe(tool);

  std::string input(std::istreambuf_iterator<char>(std::cin), {});
  record(args, input);
  std::string play = env("FAKE_CLI_PLAY");
  if (play == "usage_limit") {
    std::cout << nlohmann::json{{"type", "result"},
                                {"is_error", true},
                                {"result", "Claude AI usage limit reached|1760000000"}}
                     .dump();
    return 1;
  }
  if (play == "flood") {
    std::string block(1 << 20, 'x');
    for (int i = 0; i < 5; ++i) std::cout << block;
    return 0;
  }
  if (play == "hang") hang();
  if (play == "grandchild" || play == "orphan") {
    std::cout.flush();
    start_helper();
    if (play == "grandchild") hang();
    return 0;
  }
  return answer(tool, args, play == "blank");
}
