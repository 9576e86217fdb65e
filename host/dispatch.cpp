#include "dispatch.hpp"

#include <memory>

namespace korvanta::host {
namespace {

const Command* asyncCommand(const Json& message) {
  if (!message.is_object()) return nullptr;
  const auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) return nullptr;
  for (const Command& c : commandTable()) {
    if (c.name == cmd->get_ref<const std::string&>()) return c.thread == CommandThread::Async ? &c : nullptr;
  }
  return nullptr;
}

}  // namespace

CommandThread dispatchMessage(Json message, const HostServices& host, WorkerPool& pool,
                              std::function<void(Outcome)> done) {
  if (!asyncCommand(message)) {
    HostServices services = host;
    done(runMessage(message, services));
    return CommandThread::Main;
  }
  pool.submit([message = std::move(message), host, done = std::move(done)] {
    HostServices services = host;
    done(runMessage(message, services));
  });
  return CommandThread::Async;
}

}  // namespace korvanta::host
