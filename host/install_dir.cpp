#include <system_error>

#include "platform.hpp"

namespace korvanta::host {

std::optional<std::filesystem::path> ExecutableInstallDir::find() const {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return std::nullopt;
  return exe.parent_path();
}

}  // namespace korvanta::host
