// korvanta-desktop: one window holding the page. Takes no arguments and reads no settings from
// the environment.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "app_context.hpp"
#include "desktop.hpp"
#include "hardening.hpp"
#include "page_assets.hpp"
#include "startup.hpp"

namespace {

[[noreturn]] void stop(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::exit(1);
}

}  // namespace

int main() {
  using namespace korvanta::host;
  // Before anything else: nothing from outside may re-configure or inspect the web view.
  clearWebViewControlVariables();

  std::optional<AppContext> context;
  std::string failure;
  const bool ran = runOnThreadWithStack(kContextStackBytes, [&] {
    try {
      context.emplace(buildAppContext(pageAssets()));
    } catch (const std::exception& e) {
      failure = e.what();
    }
  });
  if (!ran) stop(kThreadFailure);
  if (!context) stop("could not build the application context: " + failure);

  if (!runDesktop(*context)) stop(kRunFailure);
  return 0;
}
