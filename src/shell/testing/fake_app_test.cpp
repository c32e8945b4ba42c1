// The test double answers what the shell answers: the command bodies' texts seen through it are
// the program's.
#include "shell/testing/fake_app.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>

namespace mirvane::shell::testing {
namespace {

TEST(FakeApp, AnswersTheShellsOwnTexts) {
  FakeApp app;
  app.add_window("main");
  EXPECT_EQ(app.folder(Folder::AppData).error(), kUnknownPath);
  EXPECT_EQ(app.hide_window("ghost").error(), "window not found: ghost");
  EXPECT_EQ(app.move_resize_physical("ghost", 0, 0, 10, 10).error(), "window not found: ghost");
  // Closing a window that is not there is not an error, as in the shell.
  EXPECT_TRUE(app.request_close("ghost").ok());
  // What X refuses, answered as the shell answers a trapped X error.
  for (auto [x, y, w, h] : {std::array{0, 0, 0, 10}, std::array{0, 0, 10, 32768},
                            std::array{-32769, 0, 10, 10}, std::array{0, 32768, 10, 10}}) {
    EXPECT_EQ(app.move_resize_physical("main", x, y, w, h).error(), "X error 2 moving main");
  }
  ASSERT_TRUE(app.move_resize_physical("main", -32768, 32767, 32767, 1).ok());
  EXPECT_EQ(app.geometry("main")->w, 32767);
}

TEST(FakeApp, APumpedLoopRunsPostedWorkOnlyOnItsOwnThreadAndInOrder) {
  FakeApp app(FakeApp::MainLoop::pumped);
  app.add_window("configurator");
  EXPECT_TRUE(app.on_main_thread());
  std::vector<int> order;
  std::atomic<bool> task_off_main{false};
  app.spawn_task([&] {
    task_off_main = !app.on_main_thread();
    app.run_on_main([&] { order.push_back(1); });
  });
  app.wait_tasks();
  EXPECT_TRUE(task_off_main);
  app.run_on_main([&] { order.push_back(2); });
  EXPECT_TRUE(app.request_close("configurator").ok());
  EXPECT_TRUE(order.empty());
  EXPECT_TRUE(app.has_window("configurator")) << "the close waits for the loop, like the shell's";
  EXPECT_EQ(app.pump_main(), 3u);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_FALSE(app.has_window("configurator"));

  // Without a loop, posted work runs at once where it was posted.
  FakeApp inline_app;
  inline_app.run_on_main([&] { order.push_back(3); });
  EXPECT_FALSE(inline_app.on_main_thread());
  EXPECT_EQ(order.back(), 3);
}

TEST(FakeApp, HeldTasksWaitUntilReleased) {
  FakeApp app;
  std::atomic<int> ran{0};
  app.hold_tasks(true);
  app.spawn_task([&] { ++ran; });
  EXPECT_EQ(ran, 0);
  app.hold_tasks(false);
  app.wait_tasks();
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace mirvane::shell::testing
