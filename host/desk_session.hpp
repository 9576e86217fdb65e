// desk_session: fetches the desktop's account session from the account service with this
// PC's stored account credential.
//
// The credential is a token of visible ASCII characters on the first line of
//   <settings root>/com.korvanta.app/account.key
// (beside internet.json), readable by the user alone (0600). The program never shows, logs or
// asks for it; the user or the installer places the file there, or a program stores it with
// saveDeskCredential(). It is sent as {"credential":"<token>"} in a POST to "/desk/session".
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform.hpp"
#include "relay.hpp"
#include "result.hpp"

namespace korvanta::host {

inline constexpr std::string_view kCredentialFile = "account.key";
inline constexpr std::string_view kDeskSessionPath = "/desk/session";

// Where the credential lives; nothing when the PC has no settings folder.
std::optional<std::filesystem::path> deskCredentialPath(const AppDirs& dirs);

// The stored credential, or the text that says why there is none:
//   "this PC has no app data folder"
//   "no Korvanta account credential is stored on this PC (<path>)"
//   "the Korvanta account credential stored on this PC is not valid (<path>)"
Result<std::string> readDeskCredential(const AppDirs& dirs);

// Stores `credential` (visible ASCII only) for the current user alone: written whole to a
// temporary file of mode 0600 and renamed into place. Returns the error text on failure.
std::optional<std::string> saveDeskCredential(const AppDirs& dirs, std::string_view credential);

// The request desk_session sends for a credential: POST "/desk/session" on the account
// service with the JSON body {"credential": …}, headers and default time limit as net_request.
HttpRequest deskSessionRequest(std::string_view credential, const ServiceSetup& setup);

}  // namespace korvanta::host
