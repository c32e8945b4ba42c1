// Automation through WebKitWebDriver, compiled into test builds only (MIRVANE_TEST_HOOKS).
//
// WebKitWebDriver starts the program with WEBKIT_INSPECTOR_SERVER set and asks the web context
// for a session; the session's first browsing context is the window `main` (or the first window
// there is), so the tests drive the real windows. Every view is then marked as controlled by
// automation, which is what makes it reachable as a WebDriver window handle; a view that asks to
// close (the session closing it) closes its window.
#include "shell/gtk_shell.h"

namespace mirvane::shell {

#ifdef MIRVANE_TEST_HOOKS

struct Automation {
  static WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    WebWindow* w = self->find("main");
    if (!w) {
      auto all = self->windows();
      if (!all.empty()) w = self->find(all.front().label);
    }
    if (!w) return nullptr;
    // The session may ask before the window's view was attached (that waits for the window to be
    // mapped); attaching it now is what would happen a moment later anyway.
    if (!w->view) self->attach_view(w);
    return w->view;
  }

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    const auto& id = self->identity();
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, id.product_name.c_str());
    webkit_application_info_set_version(info, static_cast<guint64>(id.semver.major),
                                        static_cast<guint64>(id.semver.minor),
                                        static_cast<guint64>(id.semver.patch));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(&Automation::on_create_web_view),
                     self);
  }
};

void GtkShell::setup_automation() {
  if (!g_getenv("WEBKIT_INSPECTOR_SERVER")) return;
  automation_ = true;
  webkit_web_context_set_automation_allowed(web_context_, TRUE);
  g_signal_connect(web_context_, "automation-started",
                   G_CALLBACK(&Automation::on_automation_started), this);
}
#else
void GtkShell::setup_automation() {}
#endif

}  // namespace mirvane::shell
