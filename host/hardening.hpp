// Start-up hardening: the environment variables through which another program could
// re-configure, inspect or inject code into the embedded web view from outside. The host
// removes them from its own environment before the toolkit or the web view starts, so neither
// the host nor the web view's helper processes (which inherit the environment) see them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvanta::host {

// True for a variable name the host removes:
//  - WEBKIT_*   the web engine's switches: remote inspector servers (WEBKIT_INSPECTOR_SERVER,
//               WEBKIT_INSPECTOR_HTTP_SERVER), injected bundles, helper-process paths
//               (WEBKIT_EXEC_PATH), sandbox, compositing and debug switches;
//  - JSC_*      JavaScriptCore's runtime options;
//  - *_CMD_PREFIX  wrappers the engine runs its helper processes under
//               (WEB_PROCESS_CMD_PREFIX, NETWORK_PROCESS_CMD_PREFIX, GPU_PROCESS_CMD_PREFIX…);
//  - GTK_MODULES, GTK3_MODULES, GTK_DEBUG (its "interactive" value opens the toolkit inspector),
//    GIO_EXTRA_MODULES and GIO_MODULE_DIR: modules loaded into the process;
//  - GST_PLUGIN_PATH*, GST_PLUGIN_SYSTEM_PATH*, GST_REGISTRY*, GST_DEBUG_DUMP_DOT_DIR: media
//    plug-ins loaded into the web process.
bool isWebViewControlVariable(std::string_view name);

// The names among `environment` ("NAME=value" entries) that the host removes.
std::vector<std::string> webViewControlVariables(const std::vector<std::string>& environment);

// Removes them from this process's environment; returns the names removed.
std::vector<std::string> clearWebViewControlVariables();

}  // namespace korvanta::host
