#include "hardening.hpp"

#include <array>
#include <cstdlib>

extern char** environ;

namespace korvanta::host {
namespace {

constexpr std::array<std::string_view, 3> kPrefixes = {"WEBKIT_", "JSC_", "GST_PLUGIN_"};
constexpr std::array<std::string_view, 6> kNames = {
    "GTK_MODULES", "GTK3_MODULES", "GTK_DEBUG", "GIO_EXTRA_MODULES", "GIO_MODULE_DIR", "GST_DEBUG_DUMP_DOT_DIR",
};

}  // namespace

bool isWebViewControlVariable(std::string_view name) {
  for (std::string_view p : kPrefixes) {
    if (name.starts_with(p)) return true;
  }
  for (std::string_view n : kNames) {
    if (name == n) return true;
  }
  return name.starts_with("GST_REGISTRY") || name.ends_with("_CMD_PREFIX");
}

std::vector<std::string> webViewControlVariables(const std::vector<std::string>& environment) {
  std::vector<std::string> names;
  for (const std::string& entry : environment) {
    const auto eq = entry.find('=');
    const std::string name = entry.substr(0, eq);
    if (isWebViewControlVariable(name)) names.push_back(name);
  }
  return names;
}

std::vector<std::string> clearWebViewControlVariables() {
  std::vector<std::string> environment;
  for (char** e = environ; e && *e; ++e) environment.emplace_back(*e);
  const std::vector<std::string> names = webViewControlVariables(environment);
  for (const std::string& name : names) ::unsetenv(name.c_str());
  return names;
}

}  // namespace korvanta::host
