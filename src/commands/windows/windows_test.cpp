#include "commands/windows/windows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "shell/testing/fake_app.h"

using namespace mirvane;
using namespace mirvane::commands::windows;
using shell::testing::FakeApp;
using shell::testing::Opened;

namespace {

std::shared_ptr<FakeApp> make_app() {
  auto app = std::make_shared<FakeApp>(FakeApp::MainLoop::pumped);
  app->add_window("main");
  return app;
}

std::vector<std::string> opened_urls(FakeApp& app) {
  std::vector<std::string> out;
  for (auto& o : app.take_opened()) out.push_back((o.kind == Opened::Url ? "url " : "path ") + o.target);
  return out;
}

}  // namespace

TEST(UrlScheme, OnlyWebMailAndPhoneAddressesAreOpened) {
  struct Case { const char* url; bool allowed; };
  const Case cases[] = {
      {"https://example.org/a?b=c", true},  {"http://example.org", true},
      {"HTTPS://EXAMPLE.ORG", true},        {"mailto:ana@example.org", true},
      {"tel:+34600000000", true},           {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},       {"steam://run/10", false},
      {"ms-settings:display", false},       {"example.org", false},
      {"", false},                          {":foo", false},
      {" https://example.org", false},      {"https", false},
  };
  for (const auto& c : cases) EXPECT_EQ(url_scheme_allowed(c.url), c.allowed) << c.url;
}

// The same rule as the front end's icon for a drawer target (shared/shortcuts/kinds.ts).
TEST(ShortcutTarget, AWebAddressIsHttpOrHttpsInAnyLetterCase) {
  struct Case { const char* target; bool web; };
  const Case cases[] = {
      {"https://example.com/board", true}, {"HTTPS://example.com/board", true},
      {"Http://example.com", true},        {"hTtPs://", true},
      {"https:/example.com", false},       {"httpsx://example.com", false},
      {"ftp://example.com/a.png", false},  {"/home/ana/https://x", false},
      {"HTTP:", false},                    {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_web_target(c.target), c.web) << c.target;
}

TEST(OpenCommands, RefusedAddressesOpenNothingAndOnlyLogALine) {
  auto app = make_app();
  testing::internal::CaptureStderr();
  open_url(*app, "steam://run/10");
  open_update_url(*app, "file:///usr/bin/xterm");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(opened_urls(*app).empty());
  EXPECT_EQ(err,
            "Error abriendo URL: Not allowed to open url steam://run/10\n"
            "Error abriendo URL de actualización: Not allowed to open url file:///usr/bin/xterm\n");
}

TEST(OpenCommands, HandTheTextToTheOpenerUnchanged) {
  auto app = make_app();
  open_url(*app, "https://example.org/?q=a b&x=\"y\"");
  open_update_url(*app, "https://example.org/download");
  open_paypal(*app);
  EXPECT_EQ(opened_urls(*app), (std::vector<std::string>{"url https://example.org/?q=a b&x=\"y\"",
                                                          "url https://example.org/download",
                                                          "url " + std::string(donation_page_url())}));
}

TEST(OpenCommands, AnOpenerFailureIsOneLineWithTheCommandsPrefix) {
  auto app = make_app();
  app->set_opener_failure("no handler");
  struct Case { std::function<void()> call; const char* line; };
  const Case cases[] = {
      {[&] { open_url(*app, "https://a.example"); }, "Error abriendo URL: no handler\n"},
      {[&] { open_update_url(*app, "https://a.example"); }, "Error abriendo URL de actualización: no handler\n"},
      {[&] { open_paypal(*app); }, "Error abriendo PayPal: no handler\n"},
      {[&] { open_shortcut(*app, "/tmp"); }, "Error abriendo acceso: no handler\n"},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    c.call();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
  }
}

TEST(OpenShortcut, TrimsAndChoosesAddressOrPath) {
  auto app = make_app();
  testing::internal::CaptureStderr();
  open_shortcut(*app, " \t \n");
  open_shortcut(*app, "\xE3\x80\x80\xC2\xA0");  // U+3000, U+00A0: blank too
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(opened_urls(*app).empty());

  open_shortcut(*app, "  https://example.org/x \t");
  open_shortcut(*app, "HTTPS://example.com/board");
  open_shortcut(*app, "\xE3\x80\x80/home/ana/My Art; rm -rf ~/x.kra\xE3\x80\x80");
  open_shortcut(*app, "steam://run/10");
  EXPECT_EQ(opened_urls(*app), (std::vector<std::string>{
                                   "url https://example.org/x",
                                   "url HTTPS://example.com/board",
                                   "path /home/ana/My Art; rm -rf ~/x.kra",
                                   "path steam://run/10",
                               }));
}

TEST(TweenStep, RoundsHalvesAwayFromZeroAndClampsToWhatXAccepts) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case { double in; std::int32_t rounded; };
  const Case rounding[] = {
      {2.5, 3}, {-2.5, -3}, {2.4999, 2}, {199.4, 199}, {10.5, 11}, {-10.5, -11}, {0.0, 0},
      {nan, 0}, {1e12, 2147483647}, {-1e12, -2147483647 - 1}, {inf, 2147483647},
      {-inf, -2147483647 - 1}, {2147483647.4, 2147483647},
  };
  for (const auto& c : rounding) EXPECT_EQ(tween_round(c.in), c.rounded) << c.in;

  struct GeoCase { double x, y, w, h; TweenGeometry out; };
  const GeoCase geometry[] = {
      {10.5, -10.5, 199.4, 1e12, {11, -11, 199, 32767}},
      {3, 4, 100, 80, {3, 4, 100, 80}},
      {40000, -40000, 0, -5, {32767, -32768, 1, 1}},
      {nan, nan, nan, 0.4, {0, 0, 1, 1}},
      {-32768.4, 32767.4, 32767, 1.5, {-32768, 32767, 32767, 2}},
  };
  for (const auto& c : geometry) {
    auto g = tween_geometry(c.x, c.y, c.w, c.h);
    EXPECT_EQ((std::array{g.x, g.y, g.w, g.h}), (std::array{c.out.x, c.out.y, c.out.w, c.out.h}))
        << c.x << "," << c.y << "," << c.w << "," << c.h;
  }
}

TEST(TweenStep, MovesTheWindowOrAnswersWhyNot) {
  auto app = make_app();
  app->add_window("stikka-1");
  ASSERT_TRUE(stik_tween_step(*app, "stikka-1", 10.5, -10.5, 199.4, 1e12).ok());
  auto g = app->geometry("stikka-1");
  ASSERT_TRUE(g);
  EXPECT_EQ((std::array{g->x, g->y, g->w, g->h}), (std::array{11, -11, 199, 32767}));

  // A zero size would be a fatal X error without the clamp; the double refuses it like X.
  ASSERT_TRUE(stik_tween_step(*app, "stikka-1", 0, 0, 0, 0).ok());

  auto gone = stik_tween_step(*app, "stikka-2", 1, 1, 10, 10);
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error(), "window not found: stikka-2");

  app->set_moves_fail(true);
  auto failed = stik_tween_step(*app, "stikka-1", 1, 1, 10, 10);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "stik_tween_step: SetWindowPos falló");
}

TEST(CloseConfigurator, PostsTheCloseOnlyWhenTheWindowIsOpen) {
  auto app = make_app();
  EXPECT_TRUE(close_configurator(*app).ok());
  EXPECT_EQ(app->pump_main(), 0u);

  app->add_window("configurator");
  EXPECT_TRUE(close_configurator(*app).ok());
  EXPECT_TRUE(app->has_window("configurator")) << "the close happens on the main loop, after the reply";
  app->pump_main();
  EXPECT_FALSE(app->has_window("configurator"));
}

TEST(ExitAppDeathTest, EndsWithCodeZeroWhileOtherThreadsRun) {
  EXPECT_EXIT(
      {
        std::thread([] {
          for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }).detach();
        auto app = make_app();
        exit_app(*app);
      },
      testing::ExitedWithCode(0), "");
}
