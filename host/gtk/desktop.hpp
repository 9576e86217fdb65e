// The window and its web view: serves the asset table on the page scheme, answers commands
// from the page's script message channel, and keeps the page on its own origin.
#pragma once

#include "app_context.hpp"

namespace korvanta::host {

// Opens the window and runs until it is closed. False when the toolkit or the web view
// cannot start.
bool runDesktop(const AppContext& context);

}  // namespace korvanta::host
