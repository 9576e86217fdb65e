// Scripted platform seams for the host's tests: folders under a scratch directory, an install
// folder of the test's choosing, and a save dialog that answers as told and records what it
// was asked.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "commands.hpp"
#include "platform.hpp"

namespace korvanta::host::testing {

// A fresh folder removed at the end of the test.
class ScratchDir {
 public:
  ScratchDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("korvanta-host-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    for (const auto& e : std::filesystem::recursive_directory_iterator(path_, ec)) {
      std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline void writeText(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

inline std::optional<std::string> readText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct FakeAppDirs final : AppDirs {
  std::optional<std::filesystem::path> root, down, docs, homeDir;
  std::optional<std::filesystem::path> settingsRoot() const override { return root; }
  std::optional<std::filesystem::path> downloads() const override { return down; }
  std::optional<std::filesystem::path> documents() const override { return docs; }
  std::optional<std::filesystem::path> home() const override { return homeDir; }
};

struct FixedInstallDir final : InstallDir {
  std::optional<std::filesystem::path> dir;
  std::optional<std::filesystem::path> find() const override { return dir; }
};

struct ScriptedSaveDialog final : SaveDialog {
  SaveDialogAnswer answer;
  std::vector<SaveDialogRequest> asked;
  SaveDialogAnswer ask(const SaveDialogRequest& request) override {
    asked.push_back(request);
    return answer;
  }
};

struct RecordingUrlOpener final : UrlOpener {
  std::vector<std::string> opened;
  bool open(const std::string& url) override {
    opened.push_back(url);
    return true;
  }
};

// A PC under a scratch folder: <scratch>/config (settings root), <scratch>/install (install
// folder), <scratch>/home with Downloads and Documents.
struct FakePc {
  ScratchDir scratch;
  FakeAppDirs dirs;
  FixedInstallDir install;
  ScriptedSaveDialog dialog;
  RecordingUrlOpener opener;
  HostServices services{dirs, install, dialog, opener};

  FakePc() {
    dirs.root = scratch / "config";
    dirs.homeDir = scratch / "home";
    dirs.down = scratch / "home/Downloads";
    dirs.docs = scratch / "home/Documents";
    install.dir = scratch / "install";
    for (const auto& d : {*dirs.root, *dirs.down, *dirs.docs, *install.dir}) std::filesystem::create_directories(d);
  }
  std::filesystem::path settingFile() const { return *dirs.root / "com.korvanta.app" / "internet.json"; }
  std::filesystem::path lockFile() const { return *install.dir / "bridge.lock"; }
  Outcome run(std::string_view cmd, const Json& args = Json::object()) { return runCommand(cmd, args, services); }
};

}  // namespace korvanta::host::testing
