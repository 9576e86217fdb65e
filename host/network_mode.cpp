#include "network_mode.hpp"

#include <nlohmann/json.hpp>

#include <system_error>

#include "app_context.hpp"
#include "files.hpp"

namespace korvanta::host {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kSettingFile = "internet.json";
constexpr std::string_view kLockFile = "bridge.lock";

// `kind` as stored: a string, or null / absent for "never answered". Anything else is malformed.
bool readKind(const Json& v, std::optional<std::string>& kind) {
  if (v.is_null()) return true;
  if (!v.is_string()) return false;
  kind = v.get<std::string>();
  return true;
}

std::optional<NetSetting> fromObject(const Json& o) {
  const auto online = o.find("online");
  const auto asked = o.find("asked");
  if (online == o.end() || asked == o.end() || !online->is_boolean() || !asked->is_boolean()) return std::nullopt;
  NetSetting s{online->get<bool>(), asked->get<bool>(), std::nullopt};
  const auto kind = o.find("kind");
  if (kind != o.end() && !readKind(*kind, s.kind)) return std::nullopt;
  return s;
}

std::optional<NetSetting> fromArray(const Json& a) {
  if (a.size() < 2 || a.size() > 3 || !a[0].is_boolean() || !a[1].is_boolean()) return std::nullopt;
  NetSetting s{a[0].get<bool>(), a[1].get<bool>(), std::nullopt};
  if (a.size() == 3 && !readKind(a[2], s.kind)) return std::nullopt;
  return s;
}

Result<bool> setBridgeLock(const InstallDir& install) {
  const auto dir = install.find();
  if (!dir) return Result<bool>::fail("could not find the install folder");
  if (const auto err = writeFileWhole(*dir / kLockFile, kBridgeLockText)) {
    return Result<bool>::fail("could not lock this PC offline: " + *err);
  }
  return Result<bool>::ok(true);
}

Result<bool> saveNetSetting(const NetSetting& setting, const AppDirs& dirs) {
  const auto root = dirs.settingsRoot();
  if (!root) return Result<bool>::fail("this PC has no app data folder");
  const std::string prefix = "could not save the Internet setting: ";
  const auto folder = *root / kIdentifier;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return Result<bool>::fail(prefix + ec.message());
  if (const auto err = writeFileWhole(folder / kSettingFile, formatNetSetting(setting))) {
    return Result<bool>::fail(prefix + *err);
  }
  return Result<bool>::ok(true);
}

Result<NetState> saveAndDerive(const NetSetting& setting, const AppDirs& dirs, const InstallDir& install) {
  if (auto saved = saveNetSetting(setting, dirs); !saved) return Result<NetState>::fail(saved.error);
  return Result<NetState>::ok(currentNetState(dirs, install));
}

}  // namespace

NetSetting parseNetSetting(std::string_view text) {
  const Json doc = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  std::optional<NetSetting> s;
  if (doc.is_object()) s = fromObject(doc);
  if (doc.is_array()) s = fromArray(doc);
  return s.value_or(NetSetting{});
}

std::string formatNetSetting(const NetSetting& setting) {
  std::string out = "{\"online\":";
  out += setting.online ? "true" : "false";
  out += ",\"asked\":";
  out += setting.asked ? "true" : "false";
  out += ",\"kind\":";
  out += setting.kind ? Json(*setting.kind).dump() : "null";
  out += "}";
  return out;
}

NetSetting readNetSetting(const AppDirs& dirs) {
  const auto root = dirs.settingsRoot();
  if (!root) return {};
  const auto text = readFileWhole(*root / kIdentifier / kSettingFile);
  return text ? parseNetSetting(*text) : NetSetting{};
}

bool bridgeLocked(const InstallDir& install) {
  // Fails closed: whatever keeps the lock file from being checked counts as locked, and so
  // does a lock that is a symbolic link, whether or not it leads anywhere.
  const auto dir = install.find();
  if (!dir) return true;
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(*dir / kLockFile, ec);
  if (status.type() == std::filesystem::file_type::not_found) return false;
  return true;
}

NetState deriveNetState(const NetSetting& setting, bool locked) {
  NetState st;
  st.locked = locked;
  st.online = !locked && setting.online;
  st.asked = locked || setting.asked;
  st.kind = locked ? std::optional<std::string>("bridge") : setting.kind;
  return st;
}

NetState currentNetState(const AppDirs& dirs, const InstallDir& install) {
  return deriveNetState(readNetSetting(dirs), bridgeLocked(install));
}

NetState netState(const AppDirs& dirs, const InstallDir& install) { return currentNetState(dirs, install); }

Result<NetState> netChoose(std::string_view kind, bool lock, const AppDirs& dirs, const InstallDir& install) {
  if (kind != "bridge" && kind != "laptop") return Result<NetState>::fail("unknown answer");
  bool online = false;
  if (kind == "laptop") {
    online = !bridgeLocked(install);
  } else if (lock) {
    if (auto locked = setBridgeLock(install); !locked) return Result<NetState>::fail(locked.error);
  }
  return saveAndDerive(NetSetting{online, true, std::string(kind)}, dirs, install);
}

Result<NetState> netSetOnline(bool online, const AppDirs& dirs, const InstallDir& install) {
  if (online && bridgeLocked(install)) return Result<NetState>::fail(std::string(kLockedText));
  NetSetting s = readNetSetting(dirs);
  s.online = online;
  s.asked = true;
  return saveAndDerive(s, dirs, install);
}

Result<NetState> netLock(const AppDirs& dirs, const InstallDir& install) {
  if (auto locked = setBridgeLock(install); !locked) return Result<NetState>::fail(locked.error);
  return saveAndDerive(NetSetting{false, true, "bridge"}, dirs, install);
}

std::optional<std::string> networkGate(const AppDirs& dirs, const InstallDir& install) {
  if (bridgeLocked(install)) return std::string(kLockedText);
  if (!readNetSetting(dirs).online) return std::string(kOfflineText);
  return std::nullopt;
}

}  // namespace korvanta::host
