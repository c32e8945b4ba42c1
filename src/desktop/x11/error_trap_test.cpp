// The shared X error trap without a display: connections are stand-in addresses and errors are
// handed to the installed handler the way Xlib would. The handler before ours is fixed by the
// first trap of the process, so each case about it runs in a process of its own.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "desktop/x11/error_trap.h"

namespace mirvane::desktop::x11 {
namespace {

// Never dereferenced: the trap only tells connections apart.
char g_connections[10];
Display* connection(int i) { return reinterpret_cast<Display*>(&g_connections[i]); }

// Xlib offers no call that only reads the handler.
XErrorHandler installed_handler() {
  const XErrorHandler current = XSetErrorHandler(nullptr);
  XSetErrorHandler(current);
  return current;
}

void deliver(Display* dpy, unsigned char code) {
  XErrorEvent ev{};
  ev.display = dpy;
  ev.error_code = code;
  installed_handler()(dpy, &ev);
}

TEST(ErrorTrap, KeepsEachTrappedConnectionsLastErrorAndCountApart) {
  Display* a = connection(0);
  Display* b = connection(1);
  trap_errors(a);
  trap_errors(b);
  const std::uint64_t total_before = trapped_error_total();

  deliver(a, BadWindow);
  deliver(a, BadAtom);
  EXPECT_EQ(take_trapped_error(a), BadAtom) << "the last error counts";
  EXPECT_EQ(take_trapped_error(a), 0) << "a take clears it";
  EXPECT_EQ(take_trapped_error(b), 0);
  EXPECT_EQ(trapped_error_count(a), 2u) << "takes leave the count alone";
  EXPECT_EQ(trapped_error_count(b), 0u);

  deliver(b, BadMatch);
  EXPECT_EQ(take_trapped_error(b), BadMatch);
  EXPECT_EQ(trapped_error_total(), total_before + 3);

  // A connection opened later may get a closed one's address; it must not inherit its errors.
  deliver(a, BadValue);
  untrap_errors(a);
  EXPECT_EQ(take_trapped_error(a), 0);
  EXPECT_EQ(trapped_error_count(a), 0u);
  trap_errors(a);
  EXPECT_EQ(take_trapped_error(a), 0);
  EXPECT_EQ(trapped_error_count(a), 0u);

  untrap_errors(a);
  untrap_errors(b);
}

// What the handler installed before ours received, one "connection:code" each (BadAtom is 5,
// BadMatch 8).
std::vector<std::string> g_forwarded;

int toolkit_handler(Display* dpy, XErrorEvent* ev) {
  g_forwarded.push_back(std::to_string(reinterpret_cast<char*>(dpy) - g_connections) + ":" +
                        std::to_string(ev->error_code));
  return 0;
}

// Runs in a child process; its last line on stderr tells what reached the toolkit's handler.
void forward_scenario() {
  XSetErrorHandler(&toolkit_handler);
  // Traps set up on several threads at once must still install the handler only once: a second
  // install would take ours for the one before it and forward errors to itself forever.
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([i] { trap_errors(connection(i)); });
  for (auto& t : threads) t.join();

  deliver(connection(0), BadWindow);  // trapped: goes no further
  deliver(connection(9), BadAtom);    // never trapped
  untrap_errors(connection(1));
  deliver(connection(1), BadMatch);  // no longer trapped

  std::string line = "forwarded";
  for (const auto& f : g_forwarded) line += " " + f;
  std::fprintf(stderr, "%s;\n", line.c_str());
  std::exit(take_trapped_error(connection(0)) == BadWindow ? 0 : 1);
}

// Runs in a child process: Xlib's default handler would end it, or crash on the stand-in.
void drop_scenario() {
  XSetErrorHandler(nullptr);  // Xlib's default
  trap_errors(connection(0));
  deliver(connection(9), BadWindow);
  std::fprintf(stderr, "survived\n");
  std::exit(0);
}

TEST(ErrorTrapDeathTest, OtherConnectionsErrorsGoToTheHandlerBeforeOursUnlessThatWasXlibs) {
  // A fresh process per case: the handler before ours is fixed by a process's first trap.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(forward_scenario(), testing::ExitedWithCode(0), "forwarded 9:5 1:8;");
  EXPECT_EXIT(drop_scenario(), testing::ExitedWithCode(0), "survived");
}

}  // namespace
}  // namespace mirvane::desktop::x11
