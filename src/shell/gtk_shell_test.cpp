// The running shell on a real display: AppHandle calls from task threads reach the main thread
// in order and answer there, and the process's loop ends with its last window.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include <unistd.h>

#include <brotli/encode.h>

#include "manifest/context.h"
#include "shell/invoke.h"
#include "shell/shell.h"

namespace mirvane::shell {
namespace {

// The program's manifest and permission set with a one-page front end: these tests are about
// the shell, not about what the front end draws. The page says "ready" once it runs, and when it
// is asked to write what it holds, it says "closing" and takes 300 ms to answer.
manifest::AppContext test_context() {
  static const std::string page = R"(<!doctype html><title>test</title><script>
const shell = window.__MIRVANE__;
shell.onClosing(async () => {
  await shell.invoke("closing", {}).catch(() => {});
  await new Promise((done) => setTimeout(done, 300));
});
shell.invoke("ready", {}).catch(() => {});
</script>)";
  static const std::vector<std::uint8_t> packed = [] {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(page.size()));
    size_t n = out.size();
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, page.size(),
                          reinterpret_cast<const std::uint8_t*>(page.data()), &n, out.data());
    out.resize(n);
    return out;
  }();
  static const manifest::Asset entries[] = {{"/index.html", packed, page.size()}};
  static const manifest::AssetTable table{entries};
  manifest::AppContext ctx;
  ctx.manifest = manifest::application_manifest();
  ctx.permissions = &manifest::permission_set();
  ctx.assets = &table;
  return ctx;
}

TEST(GtkShell, TaskThreadsUseTheHandleAndTheLoopEndsWithTheLastWindow) {
  std::promise<void> checked;
  std::atomic<bool> main_seen{false}, ghost_seen{true}, focus_ok{false}, ghost_refused{false};
  std::atomic<bool> order_kept{false}, task_off_main{false}, hook_on_main{false};
  std::vector<int> order;  // touched on the main thread only

  ShellBuilder builder;
  builder.setup_hook([&](const AppPtr& app) -> Result<void> {
    hook_on_main = app->on_main_thread();
    app->spawn_task([&, app] {
      task_off_main = !app->on_main_thread();
      main_seen = app->has_window("main");
      ghost_seen = app->has_window("ghost");
      focus_ok = app->focus_window("main").ok();
      auto refused = app->hide_window("ghost");
      ghost_refused = !refused.ok() && refused.error() == "window not found: ghost";
      for (int i = 0; i < 100; ++i) app->run_on_main([&order, i] { order.push_back(i); });
      std::promise<bool> done;
      app->run_on_main([&] {
        bool ok = order.size() == 100;
        for (int i = 0; ok && i < 100; ++i) ok = order[i] == i;
        done.set_value(ok);
      });
      order_kept = done.get_future().get();
      auto info = app->windows();
      EXPECT_EQ(info.size(), 1u);
      if (!info.empty()) {
        EXPECT_EQ(info[0].label, "main");
        EXPECT_NE(info[0].native_id, 0u);
        EXPECT_TRUE(info[0].always_on_top);
      }
      EXPECT_TRUE(app->request_close("ghost").ok());  // a missing window is not an error
      EXPECT_TRUE(app->request_close("main").ok());
    });
    return {};
  });
  auto ran = builder.run(test_context());
  ASSERT_TRUE(ran.ok()) << ran.error();
  EXPECT_EQ(*ran, 0);
  EXPECT_TRUE(hook_on_main);
  EXPECT_TRUE(task_off_main);
  EXPECT_TRUE(main_seen);
  EXPECT_FALSE(ghost_seen);
  EXPECT_TRUE(focus_ok);
  EXPECT_TRUE(ghost_refused);
  EXPECT_TRUE(order_kept);
}

// `kill`, the session's end, a terminal's hang-up: the program quits as its own Exit does (the
// pages asked to write, then the process ends with 0), not where the signal found it; and no
// signal that comes while the pages write cuts that short, the same one again (a terminal's two
// hang-ups, Ctrl+C twice) or another (a session's SIGHUP after its SIGTERM).
TEST(GtkShell, AnEndSignalQuitsAsTheProgramsOwnExitWhateverSignalsFollow) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::vector<std::vector<int>> cases = {
      {SIGTERM}, {SIGHUP}, {SIGINT}, {SIGTERM, SIGHUP}, {SIGTERM, SIGTERM},
      {SIGHUP, SIGHUP}, {SIGINT, SIGINT, SIGINT}};
  for (const std::vector<int>& signals : cases) {
    EXPECT_EXIT(
        {
          ShellBuilder builder;
          // The first signal once the page runs, the others while it writes what it holds.
          builder.invoke_handler([signals](InvokeCall&& call) {
            if (call.command == "ready") kill(getpid(), signals.front());
            if (call.command == "closing")
              for (std::size_t i = 1; i < signals.size(); ++i) kill(getpid(), signals[i]);
            call.responder->resolve("null");
            return true;
          });
          (void)builder.run(test_context());
          std::_Exit(3);  // the loop ended some other way
        },
        testing::ExitedWithCode(0), "the pages write what they hold, then Mirvane ends")
        << strsignal(signals.front()) << " and " << signals.size() - 1 << " more";
  }
}

}  // namespace
}  // namespace mirvane::shell
