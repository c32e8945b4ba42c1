#include "app/startup.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <vector>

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

// A handle that only records what the hook asks of it.
class HookApp : public shell::AppHandle {
 public:
  explicit HookApp(bool has_main, bool focus_fails) : has_main_(has_main), focus_fails_(focus_fails) {}
  std::vector<std::string> calls;

  Result<std::filesystem::path> folder(shell::Folder) const override { return make_error("unknown path"); }
  void emit(std::string_view, std::string) override {}
  void emit_to(std::string_view, std::string_view, std::string) override {}
  bool has_window(std::string_view label) override {
    calls.push_back("has_window " + std::string(label));
    return has_main_ && label == "main";
  }
  std::vector<shell::WindowInfo> windows() override { return {}; }
  Result<void> focus_window(std::string_view label) override {
    calls.push_back("focus " + std::string(label));
    if (focus_fails_) return make_error("refused");
    return {};
  }
  Result<void> show_window(std::string_view, bool) override { return {}; }
  Result<void> hide_window(std::string_view) override { return {}; }
  Result<void> set_focusable(std::string_view, bool) override { return {}; }
  Result<void> set_always_on_top(std::string_view, bool) override { return {}; }
  Result<void> request_close(std::string_view) override { return {}; }
  Result<void> move_resize_physical(std::string_view, int, int, int, int) override { return {}; }
  std::optional<std::vector<std::filesystem::path>> open_dialog(std::string_view,
                                                                const shell::DialogOptions&) override {
    return std::nullopt;
  }
  std::optional<std::filesystem::path> save_dialog(std::string_view, const shell::DialogOptions&) override {
    return std::nullopt;
  }
  Result<void> open_url(std::string_view) override { return {}; }
  Result<void> open_path(const std::filesystem::path&) override { return {}; }
  void run_on_main(std::function<void()> fn) override { fn(); }
  bool on_main_thread() const override { return true; }
  void spawn_task(std::function<void()> fn) override { fn(); }

 private:
  bool has_main_, focus_fails_;
};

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
    auto app = std::make_shared<HookApp>(c.has_main, c.focus_fails);
    EXPECT_TRUE(app_setup_hook(app).ok());
    EXPECT_EQ(app->calls, c.calls);
  }
}

}  // namespace
}  // namespace mirvane::app
