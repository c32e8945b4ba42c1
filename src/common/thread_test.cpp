#include "common/thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace mirvane {
namespace {

std::string own_name() {
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

std::size_t own_stack() {
  pthread_attr_t attr;
  std::size_t size = 0;
  pthread_getattr_np(pthread_self(), &attr);
  pthread_attr_getstacksize(&attr, &size);
  pthread_attr_destroy(&attr);
  return size;
}

TEST(Threads, RunOnThreadWaitsAndGivesTheNameAndStackAsked) {
  std::string name;
  std::size_t stack = 0;
  ASSERT_TRUE(run_on_thread({.name = "context", .stack_bytes = 8u << 20}, [&] {
    name = own_name();
    stack = own_stack();
  }));
  EXPECT_EQ(name, "context");
  EXPECT_GE(stack, 8u << 20);
}

TEST(Threads, DetachedThreadsRunWithTheirNameCutToWhatLinuxKeeps) {
  std::atomic<bool> done{false};
  std::string name;
  ASSERT_TRUE(start_detached_thread({.name = "topmost-watchdog"}, [&] {
    name = own_name();
    done = true;
  }));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(done);
  EXPECT_EQ(name, "topmost-watchdo");
}

TEST(Threads, AThreadThatCannotBeMadeAnswersTheReasonAndDropsItsBody) {
  bool ran = false;
  // A stack smaller than the system's minimum is refused when the thread is set up.
  auto r = run_on_thread({.stack_bytes = 1}, [&] { ran = true; });
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Invalid argument");
  EXPECT_FALSE(ran);
}

TEST(ThreadsDeathTest, StopAtStartupWritesItsLineAndEndsWith101) {
  EXPECT_EXIT(stop_at_startup("failed to spawn thread"), ::testing::ExitedWithCode(101),
              "^failed to spawn thread\n$");
}

}  // namespace
}  // namespace mirvane
