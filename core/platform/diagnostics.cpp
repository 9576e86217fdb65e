#include "platform/diagnostics.hpp"

#include <cstdio>

namespace korvanta::platform {
namespace {

class StandardErrorSink final : public DiagnosticsSink {
 public:
  void warn(std::string_view message) override {
    std::fprintf(stderr, "warning: %.*s\n", static_cast<int>(message.size()), message.data());
  }
};

DiagnosticsSink* g_sink = nullptr;

}  // namespace

DiagnosticsSink& standardErrorSink() {
  static StandardErrorSink sink;
  return sink;
}

DiagnosticsSink* setDiagnosticsSink(DiagnosticsSink* sink) {
  DiagnosticsSink* previous = &diagnostics();
  g_sink = sink;
  return previous;
}

DiagnosticsSink& diagnostics() { return g_sink != nullptr ? *g_sink : standardErrorSink(); }

void warn(std::string_view message) { diagnostics().warn(message); }

}  // namespace korvanta::platform
