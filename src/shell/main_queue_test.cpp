/*
 * Drives a MainQueue by hand on private contexts to check order and thread, then checks that a
 * TaskPool goes on after a task throws. The test thread constructs each queue, so it is the owner,
 * and nothing runs until it iterates the context.
 */
#include "shell/main_queue.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "shell/task_pool.h"

namespace mirvane::shell {
namespace {

// Spins the context until `done` or a deadline.
bool iterate_until(GMainContext* ctx, const std::function<bool()>& done) {
  // Five seconds in microseconds, the unit of the monotonic clock.
  gint64 deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  while (!done()) {
    if (g_get_monotonic_time() > deadline) return false;
    // FALSE means do not block: with nothing ready the call returns, and the deadline is checked
    // again.
    g_main_context_iteration(ctx, FALSE);
  }
  return true;
}

TEST(MainQueue, KeepsCallOrderAcrossThreadsAndRunsOnTheOwner) {
  GMainContext* ctx = g_main_context_new();
  ASSERT_TRUE(g_main_context_acquire(ctx));
  {
    MainQueue q(ctx);
    std::vector<int> seen;
    std::atomic<bool> wrong_thread{false};
    std::thread producer([&] {
      for (int i = 0; i < 1000; ++i)
        q.post([&, i] {
          if (!q.on_owner_thread()) wrong_thread = true;
          // Needs no lock, since the functions run on the thread that later reads the vector.
          seen.push_back(i);
        });
    });
    // Joined before the first iteration, so all 1000 functions are waiting by then.
    producer.join();
    ASSERT_TRUE(iterate_until(ctx, [&] { return seen.size() == 1000; }));
    EXPECT_FALSE(wrong_thread);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(seen[i], i);
  }
  g_main_context_release(ctx);
  g_main_context_unref(ctx);
}

TEST(MainQueue, APostFromTheOwnerRunsLaterNotInsideTheCaller) {
  GMainContext* ctx = g_main_context_new();
  ASSERT_TRUE(g_main_context_acquire(ctx));
  {
    MainQueue q(ctx);
    std::vector<std::string> order;
    q.post([&] {
      // Posted while the outer function runs: it must wait for a later drain. Run inside the call,
      // it would put "inner" first.
      q.post([&] { order.push_back("inner"); });
      order.push_back("outer");
    });
    ASSERT_TRUE(iterate_until(ctx, [&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<std::string>{"outer", "inner"}));
  }
  g_main_context_release(ctx);
  g_main_context_unref(ctx);
}

// Before the loop runs nobody has acquired the context; work posted from a worker must still wait
// for the main thread instead of running on the worker.
TEST(MainQueue, WorkPostedBeforeTheLoopRunsWaitsForTheMainThread) {
  GMainContext* ctx = g_main_context_new();
  {
    MainQueue q(ctx);
    std::thread::id ran_on;
    std::thread worker([&] { q.post([&] { ran_on = std::this_thread::get_id(); }); });
    worker.join();
    // A default id stands for no thread, so equality shows that the function has not run yet, even
    // with the worker finished.
    EXPECT_EQ(ran_on, std::thread::id());
    // Acquired only now, because the post had to happen while the context had no owner.
    ASSERT_TRUE(g_main_context_acquire(ctx));
    ASSERT_TRUE(iterate_until(ctx, [&] { return ran_on != std::thread::id(); }));
    EXPECT_EQ(ran_on, std::this_thread::get_id());
    g_main_context_release(ctx);
  }
  g_main_context_unref(ctx);
}

TEST(TaskPool, RunsEveryTaskOnItsWorkersAndSurvivesAThrowingOne) {
  TaskPool pool(3);
  EXPECT_EQ(pool.worker_count(), 3u);
  std::atomic<int> done{0};
  // Goes in first, ahead of the fifty counted tasks, which must all still run after the fault.
  pool.spawn([] { throw std::runtime_error("task fault"); });
  for (int i = 0; i < 50; ++i) pool.spawn([&] { ++done; });
  gint64 deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  while (done < 50 && g_get_monotonic_time() < deadline) std::this_thread::yield();
  EXPECT_EQ(done, 50);
  // A pool made without a count must still have a worker.
  EXPECT_GE(TaskPool().worker_count(), 1u);
}

}  // namespace
}  // namespace mirvane::shell
