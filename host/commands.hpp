// The command bridge: the commands the page calls by name with one object of named arguments.
// Each command is a function from the argument object to a JSON value, a byte buffer or an
// error text, so every one runs without a window.
//
// | command         | arguments                              | result                 |
// |-----------------|----------------------------------------|------------------------|
// | net_state       | none                                   | network state          |
// | net_choose      | kind (string), lock (boolean)          | network state          |
// | net_set_online  | online (boolean)                       | network state          |
// | net_lock        | none                                   | network state          |
// | save_export     | name (string), contents (bytes)        | saved path, or null    |
// | get_data        | name (string)                          | the data set's bytes   |
// | net_request     | host, path; method, body, bearer,      | relay answer (async)   |
// |                 | bodyB64, contentType, binary, timeoutS |                        |
// | desk_session    | none                                   | relay answer (async)   |
// | open_url        | url (string)                           | null                   |
//
// The relay answer is {status, content_type, body} (relay.hpp). Asynchronous commands block
// while their HTTP exchange runs: the desktop runs them on a worker pool (dispatch.hpp).
// Bytes cross the channel as an array of byte values 0–255 or, much faster for files of
// megabytes, as one Base64 text; byte results (get_data) are Base64 text.
// Optional arguments may be absent or null; extra arguments are ignored. An argument that is
// missing or of the wrong type, and an unknown command, fail with an error text.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform.hpp"
#include "relay.hpp"

namespace korvanta::host {

// Objects keep their fields in the order written (the network state's order is part of it).
using Json = nlohmann::ordered_json;

struct Outcome {
  enum class Kind { Value, Bytes, Error };
  Kind kind = Kind::Value;
  Json value;         // Kind::Value
  std::string bytes;  // Kind::Bytes
  std::string error;  // Kind::Error: a sentence shown to the user as it is

  static Outcome ofValue(Json v);
  static Outcome ofBytes(std::string b);
  static Outcome failure(std::string text);
  bool ok() const { return kind != Kind::Error; }
};

// The platform the commands reach through.
struct HostServices {
  const AppDirs& dirs;
  const InstallDir& install;
  SaveDialog& saveDialog;
  UrlOpener& urlOpener;
  ServiceSetup setup = {};  // the online services (the build's unless a test points elsewhere)
};

// Where a command runs: one at a time on the main thread, or on the asynchronous runtime.
enum class CommandThread { Main, Async };

struct Command {
  std::string_view name;
  CommandThread thread;
  Outcome (*run)(const Json& args, HostServices& host);
};

std::span<const Command> commandTable();

// Runs one call. `args` must be an object (absent/null counts as an empty one).
Outcome runCommand(std::string_view name, const Json& args, HostServices& host);

// Runs a call as the page sends it over the channel: {"cmd": name, "args": {...}}.
Outcome runMessage(const Json& message, HostServices& host);

// The deepest nesting of arrays and objects a page message may have. The page's calls need a
// handful of levels; a limit keeps a hostile message from exhausting the stack of whatever walks
// the value afterwards.
inline constexpr std::size_t kMaxMessageDepth = 32;

// A page message as read from the channel's JSON text: the message, or the text of the error
// the call fails with (not JSON, or nested deeper than kMaxMessageDepth).
struct PageMessage {
  Json message;
  std::string error;  // empty when read
};
PageMessage readPageMessage(std::string_view text);

// Reads the named arguments of one call; a decoding failure throws ArgumentError with the
// channel's own text ("invalid arguments for <command>: …").
class ArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Args {
 public:
  Args(std::string_view command, const Json& args);
  std::string string(std::string_view key) const;
  bool boolean(std::string_view key) const;
  std::optional<std::string> optionalString(std::string_view key) const;
  std::optional<bool> optionalBoolean(std::string_view key) const;
  std::optional<std::int64_t> optionalWhole(std::string_view key) const;
  // An array of byte values 0–255, or a Base64 text (standard alphabet, padded).
  std::string bytes(std::string_view key) const;

 private:
  const Json* find(std::string_view key) const;  // null when absent or null
  const Json& require(std::string_view key) const;
  [[noreturn]] void fail(std::string_view key, std::string_view what) const;

  std::string command_;
  const Json& args_;
};

// Commands (each also reachable through the table).
Outcome netStateCommand(const Json& args, HostServices& host);
Outcome netChooseCommand(const Json& args, HostServices& host);
Outcome netSetOnlineCommand(const Json& args, HostServices& host);
Outcome netLockCommand(const Json& args, HostServices& host);
Outcome saveExportCommand(const Json& args, HostServices& host);
Outcome getDataCommand(const Json& args, HostServices& host);
Outcome netRequestCommand(const Json& args, HostServices& host);   // relay.cpp
Outcome deskSessionCommand(const Json& args, HostServices& host);  // desk_session.cpp
Outcome openUrlCommand(const Json& args, HostServices& host);      // open_url.cpp

}  // namespace korvanta::host
