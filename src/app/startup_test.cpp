#include "app/startup.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <vector>

#include "shell/testing/fake_app.h"

namespace mirvane::app {
namespace {

// Records what start-up did, in order.
struct Probe {
  std::vector<std::string> log;
  std::size_t stack = 0;

  StartupSteps steps(bool thread_ok, bool context_ok, Result<int> shell_result) {
    StartupSteps s;
    s.run_on_thread = [this, thread_ok](std::size_t bytes, std::function<void()> job) -> Result<void> {
      stack = bytes;
      if (!thread_ok) return make_error("Resource temporarily unavailable");
      log.push_back("thread");
      job();
      log.push_back("joined");
      return {};
    };
    s.build_context = [this, context_ok]() -> manifest::AppContext {
      log.push_back("context");
      if (!context_ok) throw std::runtime_error("boom");
      return manifest::AppContext{};
    };
    s.run_shell = [this, shell_result](manifest::AppContext) -> Result<int> {
      log.push_back("shell");
      return shell_result;
    };
    return s;
  }
};

TEST(Startup, BuildsTheContextOnAJoinedThreadBeforeTheShellRuns) {
  Probe p;
  std::ostringstream err;
  EXPECT_EQ(run_with(p.steps(true, true, 0), err), 0);
  EXPECT_EQ(p.stack, 8u * 1024 * 1024);
  EXPECT_EQ(p.log, (std::vector<std::string>{"thread", "context", "joined", "shell"}));
  EXPECT_EQ(err.str(), "");
}

TEST(Startup, EachFailureEndsWith101AndItsLineWithoutRunningTheShellLater) {
  struct Case {
    bool thread_ok, context_ok;
    Result<int> shell;
    std::string line;
    bool shell_ran;
  };
  std::vector<Case> cases;
  cases.push_back({false, true, 0,
                   "unable to create thread with 8MiB stack: Resource temporarily unavailable\n", false});
  cases.push_back({true, false, 0, "the generated application context failed during its creation\n", false});
  cases.push_back({true, true, make_error("cannot open the display"),
                   "error while running the application: cannot open the display\n", true});
  for (auto& c : cases) {
    Probe p;
    std::ostringstream err;
    EXPECT_EQ(run_with(p.steps(c.thread_ok, c.context_ok, c.shell), err), kStartupFailure);
    EXPECT_EQ(err.str(), c.line);
    bool ran = !p.log.empty() && p.log.back() == "shell";
    EXPECT_EQ(ran, c.shell_ran) << c.line;
  }
}

TEST(SetupHook, FocusesMainWhenItExistsAndAlwaysSucceeds) {
  struct Case {
    bool has_main, focus_fails;
    std::vector<std::string> calls;
  };
  std::vector<Case> cases = {
      {true, false, {"has_window main", "focus main"}},
      {true, true, {"has_window main", "focus main"}},
      {false, false, {"has_window main"}},
  };
  for (const auto& c : cases) {
    auto app = std::make_shared<shell::testing::FakeApp>();
    app->journal_window_queries(true);
    if (c.has_main) app->add_window("main");
    if (c.focus_fails) app->fail_call("focus main", "refused");
    EXPECT_TRUE(app_setup_hook(app).ok());
    EXPECT_EQ(app->calls(), c.calls);
  }
}

}  // namespace
}  // namespace mirvane::app
