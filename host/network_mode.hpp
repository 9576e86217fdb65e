// Network mode: the user's persisted choice between Offline Mode and Online Mode, and the
// irreversible bridge lock that removes Online Mode from a PC.
//
// Files:
//   <settings root>/com.korvanta.app/internet.json  {"online":…,"asked":…,"kind":…}, per user
//   <install folder>/bridge.lock                    present = locked, for every user of the PC
// Both are read fresh by every command; the host keeps no state of its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform.hpp"
#include "result.hpp"

namespace korvanta::host {

// The stored setting. A missing, unreadable or malformed file reads as the default.
struct NetSetting {
  bool online = false;
  bool asked = false;
  std::optional<std::string> kind;  // "bridge" or "laptop" as answered
  bool operator==(const NetSetting&) const = default;
};

// What the state commands return, derived fresh from the setting and the lock.
struct NetState {
  bool online = false;  // never true while locked
  bool locked = false;
  bool asked = false;   // always true while locked
  std::optional<std::string> kind;
  bool operator==(const NetState&) const = default;
};

// Exact contents of bridge.lock: two lines, each ended by CR LF, 155 bytes.
inline constexpr std::string_view kBridgeLockText =
    "This PC is locked offline: Korvanta Desktop does not connect to the internet here.\r\n"
    "Only uninstalling Korvanta and installing it again removes this lock.\r\n";
static_assert(kBridgeLockText.size() == 155);

inline constexpr std::string_view kLockedText =
    "this PC is locked offline (bridge lock), so Korvanta does not connect to the internet here";
inline constexpr std::string_view kOfflineText =
    "Korvanta is in Offline Mode. Turn Online Mode on in Settings › Internet to use this";

// Reads the stored text: an object with `online`, `asked` and optionally `kind`, or an array of
// the values in that order (`kind` may be left out). Anything else reads as the default.
NetSetting parseNetSetting(std::string_view text);
// Compact, fields in the order online, asked, kind.
std::string formatNetSetting(const NetSetting& setting);

NetSetting readNetSetting(const AppDirs& dirs);
// True when "bridge.lock" is in the install folder, and also whenever that cannot be told (no
// install folder, an error reading it) or the lock is a symbolic link, dangling or not.
bool bridgeLocked(const InstallDir& install);
NetState deriveNetState(const NetSetting& setting, bool locked);
NetState currentNetState(const AppDirs& dirs, const InstallDir& install);

// The four commands.
NetState netState(const AppDirs& dirs, const InstallDir& install);
Result<NetState> netChoose(std::string_view kind, bool lock, const AppDirs& dirs, const InstallDir& install);
Result<NetState> netSetOnline(bool online, const AppDirs& dirs, const InstallDir& install);
Result<NetState> netLock(const AppDirs& dirs, const InstallDir& install);

// The gate every outgoing request passes first: nothing, or the text that refuses it.
std::optional<std::string> networkGate(const AppDirs& dirs, const InstallDir& install);

}  // namespace korvanta::host
