// MainQueue: the one FIFO through which work reaches the main loop, so that calls made from any
// thread run on the main thread in the order they were made.
//
// post() may be called from any thread; the functions run on the thread that iterates `context`
// (the default main context when null), after everything posted before them. The drain is an
// idle source attached to the context, from every thread: g_main_context_invoke would run the
// drain right inside the caller when it is the owner, or on the calling worker when no loop has
// acquired the context yet (before the loop starts), breaking both the order and the thread.
//
// The main thread is the one that constructs the queue.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <thread>

typedef struct _GMainContext GMainContext;

namespace mirvane::shell {

class MainQueue {
 public:
  explicit MainQueue(GMainContext* context = nullptr);
  ~MainQueue();
  MainQueue(const MainQueue&) = delete;
  MainQueue& operator=(const MainQueue&) = delete;

  void post(std::function<void()> fn);
  // True on the thread that constructed the queue.
  bool on_owner_thread() const { return std::this_thread::get_id() == owner_; }

 private:
  static int drain(void* self);

  GMainContext* context_;
  std::thread::id owner_;
  std::mutex mu_;
  std::deque<std::function<void()>> items_;
  bool scheduled_ = false;
};

}  // namespace mirvane::shell
