// libFuzzer target: page messages as the command channel carries them (a JSON text naming a
// command and its arguments), read and dispatched exactly as korvanta-serve and the desktop do,
// against a scratch PC. Every message must come back with a value or an error text; nothing
// may crash, hang or leave the scratch folders.
//
// Each input starts from the same PC: offline, not asked, no lock, an empty Downloads folder.
// One message cannot both go online and send, so no input reaches the network; the services'
// addresses point at a closed loopback port all the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <string_view>

#include "commands.hpp"
#include "dispatch.hpp"
#include "platform.hpp"

namespace {

using namespace korvanta::host;
namespace fs = std::filesystem;

struct ScratchDirs final : AppDirs {
  fs::path root;
  std::optional<fs::path> settingsRoot() const override { return root / "config"; }
  std::optional<fs::path> downloads() const override { return root / "home/Downloads"; }
  std::optional<fs::path> documents() const override { return std::nullopt; }
  std::optional<fs::path> home() const override { return root / "home"; }
};

struct ScratchInstall final : InstallDir {
  fs::path dir;
  std::optional<fs::path> find() const override { return dir; }
};

// Takes the proposed name in the proposed folder, as korvanta-serve does.
struct TakingDialog final : SaveDialog {
  SaveDialogAnswer ask(const SaveDialogRequest& request) override {
    if (request.fileName.empty() || request.fileName.find('/') != std::string::npos) std::abort();
    return {SaveDialogAnswer::Kind::Chosen, request.folder / request.fileName, {}};
  }
};

struct SilentOpener final : UrlOpener {
  bool open(const std::string& url) override { return !url.empty(); }
};

struct Pc {
  ScratchDirs dirs;
  ScratchInstall install;
  TakingDialog dialog;
  SilentOpener opener;
  WorkerPool pool{2};

  Pc() {
    std::string base = (fs::temp_directory_path() / "korvanta-fuzz-XXXXXX").string();
    if (!mkdtemp(base.data())) std::abort();
    dirs.root = base;
    install.dir = dirs.root / "install";
  }

  // The same PC for every input: no setting, no lock, nothing saved.
  void reset() {
    std::error_code ec;
    fs::remove(dirs.root / "config/com.korvanta.app/internet.json", ec);
    fs::remove(install.dir / "bridge.lock", ec);
    const fs::path downloads = *dirs.downloads();
    if (!fs::is_directory(downloads, ec) || !fs::is_empty(downloads, ec)) {
      fs::remove_all(downloads, ec);
      fs::create_directories(downloads);
    }
    fs::create_directories(install.dir, ec);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Pc pc;
  pc.reset();
  PageMessage read = readPageMessage(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!read.error.empty()) return 0;

  HostServices services{pc.dirs, pc.install, pc.dialog, pc.opener};
  services.setup.authBase = "https://127.0.0.1:1";
  services.setup.wxBase = "https://127.0.0.1:1";
  std::promise<Outcome> answered;
  dispatchMessage(std::move(read.message), services, pc.pool,
                  [&answered](Outcome o) { answered.set_value(std::move(o)); });
  const Outcome outcome = answered.get_future().get();

  if (outcome.kind == Outcome::Kind::Error && outcome.error.empty()) std::abort();
  // The answer must travel back as JSON.
  const std::string text = outcome.value.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (text.empty()) std::abort();
  // Nothing is written outside the scratch PC's folders.
  for (const auto& entry : fs::directory_iterator(pc.dirs.root)) {
    const std::string name = entry.path().filename().string();
    if (name != "config" && name != "home" && name != "install") std::abort();
  }
  return 0;
}
