// The command layer: one table of named commands (arguments, body kind,
// logging, pool, handler) and the dispatcher that decodes a call, runs it on
// the right pool inside AppState::run, and turns the outcome into a reply.
// Each command family adds its rows with its own register_* function.
#pragma once

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "error.h"
#include "json.h"
#include "services/state.h"
#include "thread_pool.h"

namespace tav::commands {

using Json = nlohmann::json;
// Results keep their members in the order the handler wrote them.
using OJson = nlohmann::ordered_json;

// Raw bytes sent back as application/octet-stream.
struct Bytes {
  std::string data;
};
// A reply already written as JSON text, for results too big to build as a DOM.
struct JsonText {
  std::string text;
};
using Reply = std::variant<OJson, Bytes, JsonText>;

// Arguments nest at most this deep: every command's arguments are a flat
// object of texts, flags and small objects, and documents travel as text.
// Deeper bodies are refused before anything recursive reads them.
inline constexpr std::size_t kMaxArgumentDepth = 64;

// `any`: present, of any JSON type.
enum class ArgType { text, opt_text, boolean, object, any };
struct ArgSpec {
  const char* name;
  ArgType type;
  // For an object: its members, decoded like arguments (a failure names
  // "object.member").
  std::span<const ArgSpec> members = {};
};

enum class Body { json, binary };
enum class Pool { worker, blocking };

using HeaderLookup = std::function<std::optional<std::string>(std::string_view name)>;

// One decoded call. For JSON commands `args` is the argument object, holding
// every declared argument with its declared type (optional texts may be
// absent or null); its texts are views that live as long as the call.
struct Call {
  AppState& state;
  FastJson& parsed;  // owns `args`
  FastValue args;
  std::string_view body;  // binary commands only
  const HeaderLookup& headers;

  std::string_view text(const char* key) const { return *text_of(member(args, key)); }
  // A text argument as input for the fast parser, read where it lies.
  ParseInput json_text(const char* key) const { return parsed.input_of(text(key)); }
  std::optional<std::string> opt_text(const char* key) const;
  bool boolean(const char* key) const { return member(args, key)->get_bool().value_unsafe(); }
  // A request header of a binary command: visible ASCII or tab only;
  // missing or otherwise E_INPUT "Thiếu tham số trong yêu cầu", detail header.
  Result<std::string> header(std::string_view name) const;
  // For a handler that has copied what it needs and then waits long (on a
  // provider): the parsed arguments are let go at once, so that a big image
  // is not held twice meanwhile. Nothing read from them may be used after.
  void drop_arguments() const { parsed.release(); }
};

struct Command {
  std::string name;
  std::vector<ArgSpec> args;
  std::function<Result<Reply>(const Call&)> handler;
  bool logged = true;
  Body body = Body::json;
  // Binary commands: the error for a call that sent JSON instead of bytes.
  std::optional<AppError> json_body_error;
  Pool pool = Pool::worker;
  // Blocking commands: the error when the pool's worker dies mid-task.
  std::optional<AppError> interrupted_error;
};

class Registry {
 public:
  void add(Command command);
  const Command* find(std::string_view name) const;
  // Every command, by name.
  const std::map<std::string, Command, std::less<>>& commands() const { return commands_; }

 private:
  std::map<std::string, Command, std::less<>> commands_;
};

// The full table of this build.
Registry build_registry();

struct Incoming {
  std::string_view name;
  bool json_body;  // Content-Type is application/json
  // Arguments are read in place when the spare capacity holds kParsePadding.
  std::string body;
  HeaderLookup headers;
};

struct Outcome {
  enum Kind { not_found, bad_request, json, bytes, error } kind;
  std::string body;  // reply JSON, raw bytes, or the plain-text decoding message
};

class Dispatcher {
 public:
  Dispatcher(const Registry& registry, AppState& state, unsigned blocking_threads = 4)
      : registry_(registry), state_(state), blocking_(blocking_threads) {}

  // Takes the call to let go of a JSON body once its arguments are parsed.
  Outcome dispatch(Incoming call);

 private:
  Result<Reply> run_on_pool(const Command& command, const Call& call);

  const Registry& registry_;
  AppState& state_;
  ThreadPool blocking_;
};

// A new record id: `prefix` + the first 20 hex digits of 24 secure random
// bytes ("les_", "fld_", "r").
Result<std::string> new_record_id(std::string_view prefix);

// Registration functions of the command families.
void register_lesson_commands(Registry& registry);
void register_library_commands(Registry& registry);
void register_asset_commands(Registry& registry);
void register_account_commands(Registry& registry);
void register_ai_commands(Registry& registry);
void register_feedback_commands(Registry& registry);
void register_telemetry_commands(Registry& registry);
void register_update_commands(Registry& registry);
void register_nvidia_commands(Registry& registry);

}  // namespace tav::commands
