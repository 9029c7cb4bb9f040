// libFuzzer target over a command call as the server hands it to the
// dispatcher: the command name, the request headers and the body go through
// the decoding of every registered command's arguments, with each command's
// work replaced by a recorder. Decoding must never crash or hang; a call
// reaches its recorder only with arguments of the declared types, and a body
// nested past the bound never does.
//
// Input: the command name on the first line, then header lines
// "name: value" up to an empty line, then the body. With IPC_FUZZ_SEEDS set
// to a folder, one call per registered command is written there first.
#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <unistd.h>

#include "commands/registry.h"
#include "platform/secrets.h"

namespace fs = std::filesystem;
using namespace tav;
using namespace tav::commands;

namespace {

// Header names are matched without regard to case, as the server does.
struct NoCase {
  bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};
using Headers = std::map<std::string, std::string, NoCase>;

bool has_declared_type(const Call& call, const ArgSpec& spec) {
  auto value = member(call.args, spec.name);
  switch (spec.type) {
    case ArgType::text: return value && value->is_string();
    case ArgType::opt_text: return !value || value->is_string() || value->is_null();
    case ArgType::boolean: return value && value->is_bool();
    case ArgType::object: return value && value->is_object();
    case ArgType::any: return value.has_value();
  }
  return false;
}

// Reads what the command would read, checks it and answers null.
struct Recorder {
  Command command;
  const Headers* headers;
  int* calls;

  Result<Reply> operator()(const Call& call) const {
    ++*calls;
    for (const ArgSpec& spec : command.args) {
      if (!has_declared_type(call, spec)) abort();
      if (spec.type == ArgType::text) (void)call.text(spec.name);
      if (spec.type == ArgType::opt_text) (void)call.opt_text(spec.name);
      if (spec.type == ArgType::boolean) (void)call.boolean(spec.name);
    }
    if (command.body == Body::binary)
      for (const auto& [name, value] : *headers) {
        auto read = call.header(name);
        if (read && !std::ranges::all_of(*read, [](unsigned char c) { return (c >= 0x20 && c <= 0x7E) || c == '\t'; }))
          abort();
      }
    return OJson(nullptr);
  }
};

struct Harness {
  Registry original = build_registry();
  Registry recorded;
  Headers headers;
  int calls = 0;
  std::string dir = (fs::temp_directory_path() / "tavella-ipc-fuzz-XXXXXX").string();
  std::unique_ptr<AppState> state;
  std::unique_ptr<Dispatcher> dispatcher;

  Harness() {
    for (const auto& [name, command] : original.commands()) {
      Command copy = command;
      copy.handler = Recorder{command, &headers, &calls};
      recorded.add(std::move(copy));
    }
    if (!mkdtemp(dir.data())) abort();
    auto opened = AppState::open(dir, std::make_unique<platform::MemorySecretStore>());
    if (!opened) abort();
    state = std::move(*opened);
    dispatcher = std::make_unique<Dispatcher>(recorded, *state, 1);
  }
  ~Harness() {
    dispatcher.reset();
    state.reset();
    fs::remove_all(dir);
  }
};

Harness& harness() {
  static Harness h;
  return h;
}

std::string_view take_line(std::string_view& in) {
  auto end = in.find('\n');
  std::string_view line = in.substr(0, end);
  in.remove_prefix(end == std::string_view::npos ? in.size() : end + 1);
  return line;
}

// One seed per command: a JSON body holding every argument with a value of
// its type, or bytes with a header for a binary command.
void write_seeds(const fs::path& dir) {
  fs::create_directories(dir);
  for (const auto& [name, command] : harness().original.commands()) {
    std::string call = name + "\n";
    if (command.body == Body::binary) {
      call += "content-type: application/octet-stream\nx-ext: png\nx-lesson-id: les_1\nx-token: t\n\nbytes";
    } else {
      call += "content-type: application/json\n\n{";
      const char* sep = "";
      for (const ArgSpec& spec : command.args) {
        const char* value = spec.type == ArgType::text       ? "\"les_1\""
                            : spec.type == ArgType::opt_text ? "null"
                            : spec.type == ArgType::boolean  ? "true"
                                                             : "{\"k\":[1,\"v\"]}";
        call += sep + std::string("\"") + spec.name + "\":" + value;
        sep = ",";
      }
      call += "}";
    }
    std::ofstream(dir / name, std::ios::binary) << call;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* seeds = std::getenv("IPC_FUZZ_SEEDS")) write_seeds(seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Harness& h = harness();
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::string name(take_line(in));
  h.headers.clear();
  while (!in.empty()) {
    std::string_view line = take_line(in);
    if (line.empty()) break;
    auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view value = line.substr(colon + 1);
    while (value.starts_with(' ')) value.remove_prefix(1);
    h.headers[std::string(line.substr(0, colon))] = std::string(value);
  }
  // As the server holds a body: with the parser's padding after it.
  std::string body;
  body.reserve(in.size() + kParsePadding);
  body.assign(in);
  auto type = h.headers.find("content-type");
  Incoming call{.name = name,
                .json_body = type != h.headers.end() && type->second.starts_with("application/json"),
                .body = std::move(body),
                .headers = [&h](std::string_view key) -> std::optional<std::string> {
                  auto it = h.headers.find(std::string(key));
                  if (it == h.headers.end()) return std::nullopt;
                  return it->second;
                }};

  const Command* command = h.recorded.find(name);
  int before = h.calls;
  Outcome out = h.dispatcher->dispatch(call);
  bool recorded = h.calls > before;
  if ((out.kind == Outcome::not_found) != (command == nullptr)) abort();
  if (!command) return 0;
  bool binary = command->body == Body::binary;
  // Too deep is always refused, and refused without reaching the command.
  if (!binary && too_deep_at(call.body, kMaxArgumentDepth) && (recorded || out.kind != Outcome::bad_request))
    abort();
  // A call either reaches its recorder (null), is refused at decoding (400)
  // or, for a binary command sent JSON, gets the command's own error.
  bool expected = recorded ? out.kind == Outcome::json && out.body == "null"
                           : out.kind == Outcome::bad_request || (binary && call.json_body && out.kind == Outcome::error);
  if (!expected) abort();
  return 0;
}
