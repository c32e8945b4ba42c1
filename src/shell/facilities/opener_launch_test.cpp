// The real launcher against a handler of our own, registered as the default for plain text in a
// private XDG tree: the file's path reaches the handler as one argument, untouched by any shell.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "shell/facilities/opener.h"

namespace mirvane::shell {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class DefaultHandler : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    base_ = new fs::path(fs::temp_directory_path() /
                         ("mirvane-opener-launch-" + std::to_string(::getpid())));
    const fs::path& b = *base_;
    fs::remove_all(b);
    fs::create_directories(b / "data" / "applications");
    fs::create_directories(b / "config");
    // GIO reads these on first use, so they are set before any GIO call in this process.
    ::setenv("XDG_DATA_HOME", (b / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (b / "config").c_str(), 1);
    // The handler copies the file it is given to a fixed place; %f is a local path.
    std::ofstream(b / "data" / "applications" / "mirvane-test-handler.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test handler\nMimeType=text/plain;\n"
        << "Exec=/bin/cp %f " << (b / "received.txt").string() << "\nNoDisplay=true\n";
    std::ofstream(b / "config" / "mimeapps.list")
        << "[Default Applications]\ntext/plain=mirvane-test-handler.desktop\n";
  }
  static void TearDownTestSuite() {
    fs::remove_all(*base_);
    delete base_;
  }
  static fs::path* base_;
};
fs::path* DefaultHandler::base_ = nullptr;

TEST_F(DefaultHandler, APathWithShellCharactersReachesTheHandlerIntact) {
  const fs::path dir = *base_ / "odd; $(touch pwned) `x` & 'q'";
  fs::create_directories(dir);
  const fs::path file = dir / "n\xC3\xB3te #1 | x.txt";
  std::ofstream(file) << "the note";

  const Opener opener;
  auto r = opener.open_path(file);
  ASSERT_TRUE(r.ok()) << r.error();

  const fs::path received = *base_ / "received.txt";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (slurp(received) != "the note" && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(slurp(received), "the note");
  EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
  EXPECT_FALSE(fs::exists(dir / "pwned"));
}

}  // namespace
}  // namespace mirvane::shell
