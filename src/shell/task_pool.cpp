/*
 * Runs queued functions on a fixed set of threads: spawn() appends under mu_ and wakes one worker,
 * and the destructor sets stopping_, wakes them all and joins them.
 */
#include "shell/task_pool.h"

#include <cstdio>
#include <exception>

namespace mirvane::shell {

TaskPool::TaskPool(unsigned workers) {
  if (workers == 0) workers = std::thread::hardware_concurrency();
  // hardware_concurrency() may answer 0 when the number is unknown; without a worker nothing
  // queued would ever run.
  if (workers == 0) workers = 1;
  threads_.reserve(workers);
  for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
}

TaskPool::~TaskPool() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    tasks_.clear();
  }
  cv_.notify_all();
  for (auto& t : threads_) t.join();
}

void TaskPool::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(mu_);
    if (stopping_) return;
    tasks_.push_back(std::move(task));
  }
  cv_.notify_one();
}

void TaskPool::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      // Tested before the queue is touched, so stopping wins over waiting tasks.
      if (stopping_) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    try {
      task();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "task failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "task failed\n");
    }
  }
}

}  // namespace mirvane::shell
