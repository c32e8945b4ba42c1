/*
 * Gathers functions under a mutex and runs them in batches from a source on the context;
 * scheduled_ keeps a burst of posts down to one source.
 */
#include "shell/main_queue.h"

#include <glib.h>

namespace mirvane::shell {

MainQueue::MainQueue(GMainContext* context)
    : context_(context ? g_main_context_ref(context) : g_main_context_ref(g_main_context_default())),
      owner_(std::this_thread::get_id()) {}

MainQueue::~MainQueue() { g_main_context_unref(context_); }

void MainQueue::post(std::function<void()> fn) {
  bool schedule = false;
  {
    std::lock_guard lock(mu_);
    items_.push_back(std::move(fn));
    if (!scheduled_) {
      scheduled_ = true;
      schedule = true;
    }
  }
  if (!schedule) return;
  // Attaching wakes the context up when its loop is waiting in another thread.
  GSource* idle = g_idle_source_new();
  // Idle sources start at a lower priority, where steady events could hold posted work back.
  g_source_set_priority(idle, G_PRIORITY_DEFAULT);
  g_source_set_callback(idle, &MainQueue::drain, this, nullptr);
  g_source_attach(idle, context_);
  g_source_unref(idle);
}

int MainQueue::drain(void* self_ptr) {
  auto* self = static_cast<MainQueue*>(self_ptr);
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(self->mu_);
    // Taken out under the lock but run without it, so a function may post again; that work gets a
    // new source.
    batch.swap(self->items_);
    self->scheduled_ = false;
  }
  for (auto& fn : batch) fn();
  return G_SOURCE_REMOVE;
}

}  // namespace mirvane::shell
