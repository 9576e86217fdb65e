// Seams between the host's logic and the operating system. Each is small so that another
// platform (Windows: APPDATA and known folders, IFileSaveDialog, ShellExecuteW,
// GetModuleFileNameW) can supply its own; tests supply scripted ones.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace korvanta::host {

// The user's folders. Every lookup may come back empty when the system does not name one.
class AppDirs {
 public:
  virtual ~AppDirs() = default;
  // Roaming application data (Windows: APPDATA; Linux: XDG_CONFIG_HOME or ~/.config).
  virtual std::optional<std::filesystem::path> settingsRoot() const = 0;
  virtual std::optional<std::filesystem::path> downloads() const = 0;
  virtual std::optional<std::filesystem::path> documents() const = 0;
  virtual std::optional<std::filesystem::path> home() const = 0;
};

// The folder that holds the running executable: the data sets and the bridge lock live there.
class InstallDir {
 public:
  virtual ~InstallDir() = default;
  virtual std::optional<std::filesystem::path> find() const = 0;
};

// One entry of the save dialog's file-type list.
struct FileType {
  std::string label;    // "RTZ file (*.rtz)"
  std::string pattern;  // "*.rtz"
  bool operator==(const FileType&) const = default;
};

// What the save dialog is opened with.
struct SaveDialogRequest {
  std::string fileName;                         // preset name
  std::vector<FileType> types;                  // in the order offered
  std::optional<std::string> defaultExtension;  // without the dot
  bool confirmOverwrite = true;                 // the dialog asks before replacing a file
  std::filesystem::path folder;                 // where the dialog opens
};

struct SaveDialogAnswer {
  enum class Kind { Chosen, Cancelled, Failed };
  Kind kind = Kind::Cancelled;
  std::filesystem::path path;  // Chosen: the file to write, default extension applied
  std::string error;           // Failed: the system's text
};

// The system's modal file-save dialog, owned by the main window.
class SaveDialog {
 public:
  virtual ~SaveDialog() = default;
  virtual SaveDialogAnswer ask(const SaveDialogRequest& request) = 0;
};

// Hands an address to the system (browser or mail program). Returns false when the system
// reports failure.
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  virtual bool open(const std::string& url) = 0;
};

// The install folder as the running executable's folder (/proc/self/exe on Linux).
class ExecutableInstallDir final : public InstallDir {
 public:
  std::optional<std::filesystem::path> find() const override;
};

}  // namespace korvanta::host
