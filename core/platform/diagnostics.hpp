// Where the core's diagnostics go: fixed-text warnings that the page shows in the web view's
// console and native programs print to standard error. The core never logs any other way.
//
// One sink is installed at a time (the page installs its own at start-up; tests may install a
// recording one). The default sink writes "warning: <text>" lines to standard error.
// Single-threaded like the rest of the core: install the sink before the first warning.
#pragma once

#include <string_view>

namespace korvanta::platform {

class DiagnosticsSink {
 public:
  virtual ~DiagnosticsSink() = default;
  virtual void warn(std::string_view message) = 0;
};

// The sink that writes to standard error.
DiagnosticsSink& standardErrorSink();

// Installs `sink` (not owned; it must outlive its use) and returns the one it replaces.
// Passing nullptr restores the standard-error sink.
DiagnosticsSink* setDiagnosticsSink(DiagnosticsSink* sink);

// The sink in use.
DiagnosticsSink& diagnostics();

// Shorthand for diagnostics().warn(message).
void warn(std::string_view message);

}  // namespace korvanta::platform
