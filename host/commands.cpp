#include "commands.hpp"

#include <algorithm>
#include <array>

#include "base64.hpp"
#include "dataset/container.hpp"
#include "network_mode.hpp"
#include "save_export.hpp"

namespace korvanta::host {
namespace {

const Json kEmptyArgs = Json::object();
const Json kNoArgs;

// The deepest nesting of arrays and objects in a JSON text, strings skipped. The text need
// not be valid JSON: the parser judges that afterwards.
std::size_t nestingDepth(std::string_view text) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

Json toJson(const NetState& st) {
  Json j = Json::object();
  j["online"] = st.online;
  j["locked"] = st.locked;
  j["asked"] = st.asked;
  j["kind"] = st.kind ? Json(*st.kind) : Json(nullptr);
  return j;
}

Outcome fromState(const Result<NetState>& r) {
  return r ? Outcome::ofValue(toJson(*r.value)) : Outcome::failure(r.error);
}

constexpr std::array kCommands = {
    Command{"net_state", CommandThread::Main, &netStateCommand},
    Command{"net_choose", CommandThread::Main, &netChooseCommand},
    Command{"net_set_online", CommandThread::Main, &netSetOnlineCommand},
    Command{"net_lock", CommandThread::Main, &netLockCommand},
    Command{"save_export", CommandThread::Main, &saveExportCommand},
    Command{"get_data", CommandThread::Main, &getDataCommand},
    Command{"net_request", CommandThread::Async, &netRequestCommand},
    Command{"desk_session", CommandThread::Async, &deskSessionCommand},
    Command{"open_url", CommandThread::Main, &openUrlCommand},
};

}  // namespace

Outcome Outcome::ofValue(Json v) { return {Kind::Value, std::move(v), {}, {}}; }
Outcome Outcome::ofBytes(std::string b) { return {Kind::Bytes, {}, std::move(b), {}}; }
Outcome Outcome::failure(std::string text) { return {Kind::Error, {}, {}, std::move(text)}; }

// ---- argument decoding ----

Args::Args(std::string_view command, const Json& args)
    : command_(command), args_(args.is_null() ? kEmptyArgs : args) {
  if (!args_.is_object()) {
    throw ArgumentError("invalid arguments for " + command_ + ": expected an object of named arguments");
  }
}

void Args::fail(std::string_view key, std::string_view what) const {
  throw ArgumentError("invalid arguments for " + command_ + ": " + std::string(key) + " " + std::string(what));
}

const Json* Args::find(std::string_view key) const {
  const auto it = args_.find(key);
  return it == args_.end() || it->is_null() ? nullptr : &*it;
}

const Json& Args::require(std::string_view key) const {
  const Json* v = find(key);
  if (!v) fail(key, "is missing");
  return *v;
}

std::string Args::string(std::string_view key) const {
  const Json& v = require(key);
  if (!v.is_string()) fail(key, "must be a string");
  return v.get<std::string>();
}

bool Args::boolean(std::string_view key) const {
  const Json& v = require(key);
  if (!v.is_boolean()) fail(key, "must be true or false");
  return v.get<bool>();
}

std::optional<std::string> Args::optionalString(std::string_view key) const {
  const Json* v = find(key);
  if (!v) return std::nullopt;
  if (!v->is_string()) fail(key, "must be a string");
  return v->get<std::string>();
}

std::optional<bool> Args::optionalBoolean(std::string_view key) const {
  const Json* v = find(key);
  if (!v) return std::nullopt;
  if (!v->is_boolean()) fail(key, "must be true or false");
  return v->get<bool>();
}

std::optional<std::int64_t> Args::optionalWhole(std::string_view key) const {
  const Json* v = find(key);
  if (!v) return std::nullopt;
  if (v->is_number_unsigned()) {
    if (v->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) fail(key, "must be a whole number");
    return static_cast<std::int64_t>(v->get<std::uint64_t>());
  }
  if (!v->is_number_integer()) fail(key, "must be a whole number");
  return v->get<std::int64_t>();
}

std::string Args::bytes(std::string_view key) const {
  constexpr std::string_view kWhat = "must be an array of byte values 0–255 or their Base64 text";
  const Json& v = require(key);
  if (v.is_string()) {
    auto decoded = decodeBase64(v.get_ref<const std::string&>());
    if (!decoded) fail(key, kWhat);
    return std::move(*decoded);
  }
  if (!v.is_array()) fail(key, kWhat);
  std::string out;
  out.reserve(v.size());
  for (const Json& b : v) {
    if (!b.is_number_unsigned() || b.get<std::uint64_t>() > 255) fail(key, kWhat);
    out.push_back(static_cast<char>(b.get<std::uint64_t>()));
  }
  return out;
}

// ---- the table ----

std::span<const Command> commandTable() { return kCommands; }

Outcome runCommand(std::string_view name, const Json& args, HostServices& host) {
  for (const Command& c : kCommands) {
    if (c.name != name) continue;
    try {
      return c.run(args, host);
    } catch (const ArgumentError& e) {
      return Outcome::failure(e.what());
    } catch (const std::exception& e) {
      // Nothing is expected to throw past a command; if something does, the page still gets
      // a text rather than a dead channel.
      return Outcome::failure(std::string(name) + " failed: " + e.what());
    }
  }
  return Outcome::failure("unknown command: " + std::string(name));
}

Outcome runMessage(const Json& message, HostServices& host) {
  if (!message.is_object()) return Outcome::failure("a command must be an object {cmd, args}");
  const auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) return Outcome::failure("a command must name itself in cmd");
  const auto args = message.find("args");
  // Bound, not copied: arguments can be large (file contents) or deep.
  const Json& named = args == message.end() ? kNoArgs : *args;
  return runCommand(cmd->get_ref<const std::string&>(), named, host);
}

PageMessage readPageMessage(std::string_view text) {
  if (nestingDepth(text) > kMaxMessageDepth) return {Json(), "a command's arguments may not be nested so deeply"};
  Json message = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (message.is_discarded()) return {Json(), "a command must be an object {cmd, args}"};
  return {std::move(message), {}};
}

// ---- commands ----

Outcome netStateCommand(const Json& args, HostServices& host) {
  Args a("net_state", args);
  return Outcome::ofValue(toJson(netState(host.dirs, host.install)));
}

Outcome netChooseCommand(const Json& args, HostServices& host) {
  Args a("net_choose", args);
  const std::string kind = a.string("kind");
  const bool lock = a.boolean("lock");
  return fromState(netChoose(kind, lock, host.dirs, host.install));
}

Outcome netSetOnlineCommand(const Json& args, HostServices& host) {
  Args a("net_set_online", args);
  return fromState(netSetOnline(a.boolean("online"), host.dirs, host.install));
}

Outcome netLockCommand(const Json& args, HostServices& host) {
  Args a("net_lock", args);
  return fromState(netLock(host.dirs, host.install));
}

Outcome saveExportCommand(const Json& args, HostServices& host) {
  Args a("save_export", args);
  const std::string name = a.string("name");
  const std::string contents = a.bytes("contents");
  const auto saved = saveExport(name, contents, host.dirs, host.saveDialog);
  if (!saved) return Outcome::failure(saved.error);
  return Outcome::ofValue(*saved.value ? Json(**saved.value) : Json(nullptr));
}

Outcome getDataCommand(const Json& args, HostServices& host) {
  Args a("get_data", args);
  const std::string name = a.string("name");
  if (!dataset::isDataSetName(name)) return Outcome::failure("unknown dataset: " + name);
  const auto dir = host.install.find();
  if (!dir) return Outcome::failure("read " + name + ".enc: could not find the install folder");
  dataset::Opened opened = dataset::loadDataSet(*dir, name);
  if (!opened.ok) return Outcome::failure(opened.error);
  return Outcome::ofBytes(std::move(opened.bytes));
}

}  // namespace korvanta::host
