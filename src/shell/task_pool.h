// TaskPool: the task runtime, one worker thread per processor, taking tasks in FIFO order.
//
// spawn() may be called from any thread and never blocks on a task. Tasks still queued when the
// pool is destroyed are dropped; running ones are waited for. A task that throws is caught and
// reported on standard error, so one faulty task cannot take a worker (or the process) down.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace mirvane::shell {

class TaskPool {
 public:
  // `workers` 0: one per processor (at least one).
  explicit TaskPool(unsigned workers = 0);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void spawn(std::function<void()> task);
  unsigned worker_count() const { return static_cast<unsigned>(threads_.size()); }

 private:
  void work();

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace mirvane::shell
