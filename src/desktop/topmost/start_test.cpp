/*
 * Starts the real thread twice against fake apps and checks its log file, its name and who still
 * holds each handle. The effects appear on another thread, so the test polls for them up to a
 * deadline instead of expecting them at once.
 */
#include "desktop/topmost/start.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "desktop/topmost/watchdog.h"
#include "shell/testing/fake_app.h"

namespace mirvane::desktop {
namespace {

// A file that does not exist yet gives an empty string, which lets the caller poll before the
// first line is written.
std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Linux keeps 15 bytes of a thread name.
bool thread_named(const std::string& name) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string n;
    std::getline(comm, n);
    if (n == name) return true;
  }
  return false;
}

// The thread runs for the rest of the test process; its windows are not realized (no X id), so
// it never opens a display.
TEST(StartTopmostWatchdog, StartsOneNamedThreadThatWritesItsStartLine) {
  // The process id in the name keeps test processes running side by side out of each other's log.
  const auto folder = std::filesystem::temp_directory_path() /
                      ("mirvane-topmost-start-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  auto app = std::make_shared<shell::testing::FakeApp>();
  app->set_folder(shell::Folder::AppData, folder);
  app->add_window("main");

  start_topmost_watchdog(app);
  auto second = std::make_shared<shell::testing::FakeApp>();
  start_topmost_watchdog(second);
  EXPECT_EQ(second.use_count(), 1) << "a later call keeps nothing";

  const std::string expected = "] " + watchdog_start_line(static_cast<std::uint32_t>(::getpid())) + "\n";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::string log;
  while (std::chrono::steady_clock::now() < deadline) {
    log = read_all(folder / kTopmostLogName);
    if (!log.empty() && thread_named("topmost-watchdo")) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), '[');
  // Compared from the "]" on, because the time before it differs on every run. Equality up to the
  // end also shows that no second start line was there when the log was read.
  EXPECT_EQ(log.substr(log.find(']')), expected);
  EXPECT_TRUE(thread_named("topmost-watchdo"));
  EXPECT_GT(app.use_count(), 1) << "the thread holds its own copy of the handle";
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace mirvane::desktop
