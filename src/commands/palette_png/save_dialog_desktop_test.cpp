// The command with the real GTK save dialog under the desktop harness: the task waits on a
// worker while the dialog runs on the main loop, and xdotool answers it like a user would.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <thread>

#include "codec/base64.h"
#include "commands/palette_png/palette_png.h"
#include "shell/facilities/dialogs.h"
#include "shell/testing/fake_app.h"

namespace mirvane::commands::palette_png {
namespace {
namespace fs = std::filesystem;

// The fake's dialogs replaced by the shell's real one, shown on the main loop.
class GtkDialogApp : public shell::testing::FakeApp {
 public:
  std::optional<fs::path> save_dialog(std::string_view, const shell::DialogOptions& o) override {
    auto answer = std::make_shared<std::promise<std::optional<fs::path>>>();
    auto future = answer->get_future();
    auto* job = new std::function<void()>([answer, o] {
      shell::show_save_dialog(nullptr, o, {}, [answer](std::optional<fs::path> p) { answer->set_value(p); });
    });
    g_main_context_invoke(nullptr, [](gpointer data) -> gboolean {
      auto* fn = static_cast<std::function<void()>*>(data);
      (*fn)();
      delete fn;
      return G_SOURCE_REMOVE;
    }, job);
    return future.get();
  }
};

std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

TEST(SaveDialogDesktop, TheChosenFileGetsTheDecodedBytes) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs $DISPLAY";
  char tmpl[] = "/tmp/mirvane-savedlg-XXXXXX";
  const fs::path dir = mkdtemp(tmpl);
  // A save dialog without a folder of its own starts in the current directory.
  const fs::path before = fs::current_path();
  fs::current_path(dir);

  const std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 1, 2, 0xff};
  const std::string data_url = std::string(kPngDataUrlPrefix) + codec::base64_encode(png);
  auto app = std::make_shared<GtkDialogApp>();

  std::promise<Result<bool>> done;
  auto result = done.get_future();
  std::thread task([&] { done.set_value(save_palette_png(app, data_url, "colours/Proposed.png")); });

  // The user: wait for the dialog, bring it forward and accept the proposed name.
  std::thread user([] {
    const std::string pid = std::to_string(getpid());
    const std::string wid =
        run("timeout 15 xdotool search --sync --onlyvisible --pid " + pid + " --name 'Save' | head -n1");
    if (wid.empty()) return;
    run("xdotool windowactivate --sync " + wid + " key --clearmodifiers Return");
  });

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready &&
         std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::yield();
  }
  const bool finished = result.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
  user.join();
  if (!finished) {
    // Close whatever is left so the task can end before the test fails.
    GList* all = gtk_window_list_toplevels();
    for (GList* it = all; it; it = it->next) {
      if (GTK_IS_DIALOG(it->data)) gtk_dialog_response(GTK_DIALOG(it->data), GTK_RESPONSE_CANCEL);
    }
    g_list_free(all);
    while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
      g_main_context_iteration(nullptr, FALSE);
    }
  }
  task.join();
  fs::current_path(before);
  ASSERT_TRUE(finished) << "the dialog was not answered";
  auto r = result.get();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(*r);
  std::ifstream in(dir / "Proposed.png", std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(bytes, std::string(png.begin(), png.end()));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace mirvane::commands::palette_png
