// The X11 clipboard against xclip as the other party, inside the desktop session. The test's
// thread plays the GTK main thread: it owns the default main context and iterates it while
// xclip reads from us.
#include "desktop/clipboard/x11/x11_clipboard.h"

#include <gtest/gtest.h>
// After gtest: Xlib defines None and Bool as macros.
#include <X11/Xlib.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fsutil/file_list.h"

namespace mirvane::desktop::clipboard {
namespace {

namespace fs = std::filesystem;
using fsutil::encode_gnome_copied_files;
using fsutil::encode_uri_list;
using fsutil::file_uri_from_path;
using Clock = std::chrono::steady_clock;

struct Child {
  pid_t pid = -1;
  int in = -1;   // its stdin
  int out = -1;  // its stdout
};

Child spawn(std::vector<std::string> args) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  return {pid, in[1], out[0]};
}

// Runs `xclip -o` for one target while our main loop serves the selection; its output, or
// nullopt when it failed or did not finish in time.
std::optional<std::string> xclip_read(const std::string& target) {
  Child c = spawn({"xclip", "-o", "-selection", "clipboard", "-t", target});
  close(c.in);
  std::string data;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  bool eof = false;
  while (!eof && Clock::now() < deadline) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    pollfd p{c.out, POLLIN, 0};
    if (poll(&p, 1, 5) > 0) {
      char buf[4096];
      const ssize_t n = read(c.out, buf, sizeof buf);
      if (n <= 0) eof = true;
      else data.append(buf, static_cast<std::size_t>(n));
    }
  }
  close(c.out);
  if (!eof) kill(c.pid, SIGKILL);
  int status = 0;
  waitpid(c.pid, &status, 0);
  if (!eof || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return data;
}

class ClipboardX11 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run under tests/harness/session.sh";
    g_main_context_acquire(g_main_context_default());
  }
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("mirvane-clipx-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_ / "a folder");
    std::ofstream(dir_ / "a file.txt") << "x";
  }
  void TearDown() override {
    if (owner_.pid > 0) {
      kill(owner_.pid, SIGKILL);
      waitpid(owner_.pid, nullptr, 0);
      close(owner_.out);
    }
    fs::remove_all(dir_);
  }

  // xclip owns the clipboard with `data` under `target` until the test ends.
  void xclip_owns(const std::string& target, const std::string& data) {
    owner_ = spawn({"xclip", "-i", "-quiet", "-selection", "clipboard", "-t", target});
    ASSERT_GT(owner_.pid, 0);
    ASSERT_EQ(write(owner_.in, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    close(owner_.in);
    // Its stdout stays open until it is killed: with -quiet it reports on it, and a closed pipe
    // would end it with SIGPIPE.
    // Ready once the content it serves comes back.
    const std::string_view wanted[] = {target};
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      auto got = port_.read_first(wanted);
      if (got.ok() && *got && (*got)->bytes == data) return;
    }
    FAIL() << "xclip did not take the clipboard";
  }

  std::string p(const char* name) const { return (dir_ / name).string(); }

  fs::path dir_;
  Child owner_;
  X11Clipboard port_;
};

TEST_F(ClipboardX11, OurFileListIsOfferedInBothFormsAndReadBackInProcess) {
  const std::vector<std::string> paths = {p("a folder"), p("a file.txt")};
  ASSERT_TRUE(copy_files_to_clipboard(port_, paths).ok());
  const std::vector<std::string> uris = {file_uri_from_path(paths[0]),
                                         file_uri_from_path(paths[1])};

  const auto targets = xclip_read("TARGETS");
  ASSERT_TRUE(targets);
  const auto uri_list_at = targets->find("text/uri-list\n");
  const auto gnome_at = targets->find("x-special/gnome-copied-files\n");
  ASSERT_NE(uri_list_at, std::string::npos) << *targets;
  ASSERT_NE(gnome_at, std::string::npos) << *targets;
  EXPECT_LT(uri_list_at, gnome_at);
  EXPECT_EQ(targets->find("UTF8_STRING"), std::string::npos) << "a file list alone, no text";

  EXPECT_EQ(xclip_read("text/uri-list"), encode_uri_list(uris));
  EXPECT_EQ(xclip_read("x-special/gnome-copied-files"), encode_gnome_copied_files(uris));

  // We own the clipboard: reading it on this (the main) thread must not wait on ourselves.
  const auto started = Clock::now();
  const auto entries = clipboard_file_paths(port_);
  EXPECT_LT(Clock::now() - started, kClipboardReadBound / 2);
  ASSERT_TRUE(entries.ok()) << entries.error();
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[0].path, paths[0]);
  EXPECT_TRUE((*entries)[0].isDir);
  EXPECT_EQ((*entries)[1].path, paths[1]);
  EXPECT_FALSE((*entries)[1].isDir);
}

TEST_F(ClipboardX11, OurTextIsReadByOthersAsUtf8) {
  ASSERT_TRUE(copy_text_to_clipboard(port_, "h\xC3\xA9llo \xE6\x97\xA5").ok());
  EXPECT_EQ(xclip_read("UTF8_STRING"), "h\xC3\xA9llo \xE6\x97\xA5");
  const auto entries = clipboard_file_paths(port_);
  ASSERT_TRUE(entries.ok());
  EXPECT_TRUE(entries->empty());
}

TEST_F(ClipboardX11, AListFromAnotherProgramReadsBackWithFolders) {
  xclip_owns("x-special/gnome-copied-files",
             "copy\n" + file_uri_from_path(p("a folder")) + "\n" +
                 file_uri_from_path(p("a file.txt")));
  const auto entries = clipboard_file_paths(port_);
  ASSERT_TRUE(entries.ok()) << entries.error();
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[0].path, p("a folder"));
  EXPECT_TRUE((*entries)[0].isDir);
  EXPECT_EQ((*entries)[1].path, p("a file.txt"));
  EXPECT_FALSE((*entries)[1].isDir);
}

TEST_F(ClipboardX11, ALargeListArrivesInIncrements) {
  // Over xclip's one-request size (about 1 MiB), so it sends the list with INCR.
  std::string data;
  std::size_t count = 0;
  while (data.size() < 3u << 20) {
    data += file_uri_from_path(p("a file.txt") + std::string("-") + std::to_string(count++)) + "\r\n";
  }
  data += file_uri_from_path(p("a folder")) + "\r\n";
  xclip_owns("text/uri-list", data);
  const auto entries = clipboard_file_paths(port_);
  ASSERT_TRUE(entries.ok()) << entries.error();
  ASSERT_EQ(entries->size(), count + 1);
  EXPECT_EQ(entries->back().path, p("a folder"));
  EXPECT_TRUE(entries->back().isDir);
}

TEST_F(ClipboardX11, TextFromAnotherProgramIsNoFileList) {
  xclip_owns("UTF8_STRING", "/just/a/path/as/text");
  const auto entries = clipboard_file_paths(port_);
  ASSERT_TRUE(entries.ok()) << entries.error();
  EXPECT_TRUE(entries->empty());
}

TEST_F(ClipboardX11, AnOwnerThatNeverAnswersIsGivenUp) {
  Display* silent = XOpenDisplay(nullptr);
  ASSERT_NE(silent, nullptr);
  const Window w = XCreateSimpleWindow(silent, DefaultRootWindow(silent), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(silent, XInternAtom(silent, "CLIPBOARD", False), w, CurrentTime);
  XSync(silent, False);

  const auto started = Clock::now();
  const auto entries = clipboard_file_paths(port_);
  EXPECT_LT(Clock::now() - started, 3 * kClipboardReadBound);
  ASSERT_FALSE(entries.ok());
  EXPECT_EQ(entries.error(), "clipboard open failed");
  XCloseDisplay(silent);
}

}  // namespace
}  // namespace mirvane::desktop::clipboard
