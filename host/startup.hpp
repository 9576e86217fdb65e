// Start-up helpers that need no window.
#pragma once

#include <cstddef>
#include <functional>

namespace korvanta::host {

// Runs `work` on a new thread with a stack of `stackBytes` and waits for it. False when the
// thread cannot be created (then `work` has not run).
bool runOnThreadWithStack(std::size_t stackBytes, const std::function<void()>& work);

}  // namespace korvanta::host
