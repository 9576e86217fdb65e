// save_export: saves a file the page produced through the system's save dialog.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform.hpp"
#include "result.hpp"

namespace korvanta::host {

inline constexpr std::string_view kDefaultExportName = "voyage.rtz";

// The name the dialog proposes: the part of `name` after its last "/" or "\", without control
// characters, trimmed; "voyage.rtz" when that is empty or begins with ".".
std::string suggestedFileName(std::string_view name);

// The text after the name's last "."; nothing when there is no "." (or nothing follows it).
std::optional<std::string> fileExtension(std::string_view fileName);

// The dialog request for a page-given name, opening in `folder`.
SaveDialogRequest saveDialogRequest(std::string_view name, const std::filesystem::path& folder);

// Downloads, else Documents, else the home folder. Fails with
// "no writable folder to save into: <system error>" when none of them exists.
Result<std::filesystem::path> defaultSaveFolder(const AppDirs& dirs);

// The path the dialog's answer names once the default extension is applied: a chosen file
// name without any extension gets ".<ext>".
std::filesystem::path withDefaultExtension(const std::filesystem::path& chosen,
                                           const std::optional<std::string>& extension);

// The whole command: the saved path, nothing when the user cancelled, or an error text.
Result<std::optional<std::string>> saveExport(std::string_view name, std::string_view contents,
                                              const AppDirs& dirs, SaveDialog& dialog);

}  // namespace korvanta::host
