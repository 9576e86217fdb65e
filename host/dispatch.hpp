// Runs the page's calls on the right thread: main-thread commands at once, one at a time in
// arrival order; asynchronous ones (the relay) as jobs on a worker pool, so that several HTTP
// exchanges run at once and the main loop never waits for one.
#pragma once

#include <functional>

#include "commands.hpp"
#include "worker_pool.hpp"

namespace korvanta::host {

// Runs a call as the page sends it ({"cmd": name, "args": {...}}). `done` receives the outcome
// once: on the calling thread before this returns for a main-thread command (or a message that
// names no known command), on a worker thread for an asynchronous one. A job still waiting
// when the pool closes is dropped without calling `done`. Returns where the call runs.
// The message is taken over (moved into the job), never copied.
CommandThread dispatchMessage(Json message, const HostServices& host, WorkerPool& pool,
                              std::function<void(Outcome)> done);

}  // namespace korvanta::host
