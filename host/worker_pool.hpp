// A small pool of worker threads for blocking work (the relay's HTTP exchanges), so that
// several run at once and the main thread never waits for one.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace korvanta::host {

class WorkerPool {
 public:
  // Relay requests in flight at once; more wait their turn.
  static constexpr std::size_t kDefaultThreads = 8;

  explicit WorkerPool(std::size_t threads = kDefaultThreads);
  // Marks the pool as stopping (work that watches stopping() ends early), drops the jobs not
  // yet started and waits for the running ones.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Runs `job` on a worker thread, in submission order as workers come free.
  void submit(std::function<void()> job);

  // True once the pool is being destroyed.
  const std::atomic<bool>& stopping() const { return stopping_; }

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::atomic<bool> stopping_{false};
  std::vector<std::thread> threads_;
};

}  // namespace korvanta::host
