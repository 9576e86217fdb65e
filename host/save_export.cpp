#include "save_export.hpp"

#include <cerrno>
#include <system_error>

#include "files.hpp"
#include "text.hpp"

namespace korvanta::host {

namespace {

// `text` without control characters (C0, DEL and C1, the latter as UTF-8): no file name holds
// them, and a NUL would cut the name short where the system reads it.
std::string withoutControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) continue;
    if (c == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace

std::string suggestedFileName(std::string_view name) {
  const auto sep = name.find_last_of("/\\");
  if (sep != std::string_view::npos) name = name.substr(sep + 1);
  const std::string clean = withoutControls(name);
  name = trimWhiteSpace(clean);
  if (name.empty() || name.front() == '.') return std::string(kDefaultExportName);
  return std::string(name);
}

std::optional<std::string> fileExtension(std::string_view fileName) {
  const auto dot = fileName.find_last_of('.');
  if (dot == std::string_view::npos || dot + 1 == fileName.size()) return std::nullopt;
  return std::string(fileName.substr(dot + 1));
}

SaveDialogRequest saveDialogRequest(std::string_view name, const std::filesystem::path& folder) {
  SaveDialogRequest req;
  req.fileName = suggestedFileName(name);
  req.defaultExtension = fileExtension(req.fileName);
  if (req.defaultExtension) {
    const std::string& ext = *req.defaultExtension;
    std::string upper = ext;
    for (char& c : upper) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    req.types.push_back({upper + " file (*." + ext + ")", "*." + ext});
  }
  req.types.push_back({"All files (*.*)", "*.*"});
  req.confirmOverwrite = true;
  req.folder = folder;
  return req;
}

Result<std::filesystem::path> defaultSaveFolder(const AppDirs& dirs) {
  std::string why = std::generic_category().message(ENOENT);
  for (const auto& candidate : {dirs.downloads(), dirs.documents(), dirs.home()}) {
    if (!candidate) continue;
    std::error_code ec;
    const auto status = std::filesystem::status(*candidate, ec);
    if (std::filesystem::is_directory(status)) return Result<std::filesystem::path>::ok(*candidate);
    why = std::filesystem::exists(status) ? std::generic_category().message(ENOTDIR)
          : ec                            ? ec.message()
                                          : std::generic_category().message(ENOENT);
  }
  return Result<std::filesystem::path>::fail("no writable folder to save into: " + why);
}

std::filesystem::path withDefaultExtension(const std::filesystem::path& chosen,
                                           const std::optional<std::string>& extension) {
  if (!extension || chosen.filename().string().find('.') != std::string::npos) return chosen;
  std::filesystem::path out = chosen;
  out += "." + *extension;
  return out;
}

Result<std::optional<std::string>> saveExport(std::string_view name, std::string_view contents,
                                              const AppDirs& dirs, SaveDialog& dialog) {
  using R = Result<std::optional<std::string>>;
  const auto folder = defaultSaveFolder(dirs);
  if (!folder) return R::fail(folder.error);
  const SaveDialogAnswer answer = dialog.ask(saveDialogRequest(name, *folder.value));
  switch (answer.kind) {
    case SaveDialogAnswer::Kind::Cancelled:
      return R::ok(std::nullopt);
    case SaveDialogAnswer::Kind::Failed:
      return R::fail(answer.error);
    case SaveDialogAnswer::Kind::Chosen:
      break;
  }
  const std::string path = answer.path.string();
  if (const auto err = writeFileWhole(answer.path, contents)) return R::fail("could not write " + path + ": " + *err);
  return R::ok(path);
}

}  // namespace korvanta::host
