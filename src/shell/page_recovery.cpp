// GtkShell: the pages after their web process ended unasked (a crash, its memory limit). Every
// page that ended is loaded again in its window, so each window is drawn and answers again; the
// rule of when (at once, after a growing wait, or never: the program stops) is ReloadBackoff's
// (portable/page_recovery.h).
//
// One ending reaches every view of the one web process, each with its own signal: the views
// that end before their reload, or within a second of it without having taken part in an
// ending yet, belong to that ending. Each reload and each wait leaves a line on standard error.
#include <cstdio>
#include <vector>

#include "shell/facilities/dialogs.h"
#include "shell/gtk_shell.h"
#include "shell/portable/page_recovery.h"

namespace mirvane::shell {

namespace {

// Views that report one ending late, after the reload it caused.
constexpr gint64 kSameEndingUs = G_USEC_PER_SEC;

const char* reason_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED: return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: break;
  }
  return "was ended";
}

}  // namespace

struct PageRecovery {
  static void on_process_ended(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
    auto* w = static_cast<WebWindow*>(data);
    w->shell->page_process_ended(w, reason);
  }
};

void GtkShell::attach_page_recovery(WebWindow* w) {
  g_signal_connect(w->view, "web-process-terminated", G_CALLBACK(&PageRecovery::on_process_ended), w);
}

void GtkShell::page_process_ended(WebWindow* w, WebKitWebProcessTerminationReason reason) {
  // Ended as asked, or after the program has given up: nothing to mend.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || pages_lost_) return;
  const gint64 now = g_get_monotonic_time();
  w->guard.page_ended = true;
  const bool late = endings_ > 0 && w->guard.ended_in < endings_ && now - ending_at_us_ < kSameEndingUs;
  if (!reload_timer_ && !late) {
    ++endings_;
    ending_at_us_ = now;
    const auto step = backoff_.ended(ReloadBackoff::Clock::now());
    if (step.give_up) return lose_pages(step.in_a_row);
    if (step.in_a_row > 1)
      std::fprintf(stderr, "the pages' web process ended %d times in a row; reloading them in %lld ms\n",
                   step.in_a_row, static_cast<long long>(step.wait.count()));
    reload_timer_ = g_timeout_add(static_cast<guint>(step.wait.count()), [](gpointer self) -> gboolean {
      static_cast<GtkShell*>(self)->reload_ended_pages();
      return G_SOURCE_REMOVE;
    }, this);
  } else if (!reload_timer_) {
    reload_timer_ = g_idle_add([](gpointer self) -> gboolean {
      static_cast<GtkShell*>(self)->reload_ended_pages();
      return G_SOURCE_REMOVE;
    }, this);
  }
  w->guard.ended_in = endings_;
  std::fprintf(stderr, "window %s: its web process %s; reloading the page\n", w->label.c_str(),
               reason_text(reason));
}

// Each page that ended comes back in a new view: the engine keeps an ended page's
// last size as the old view's natural size, and a window the user cannot resize takes its
// natural size, so the dock would keep the size it had at the crash (in positioning mode, a
// strip under its bar that takes clicks). The views go first: the first new one starts the new
// web process, and the others share it.
void GtkShell::reload_ended_pages() {
  reload_timer_ = 0;
  std::vector<WebWindow*> ended;
  for (auto& [label, w] : windows_)
    if (w->guard.page_ended && w->view) ended.push_back(w.get());
  for (WebWindow* w : ended) {
    g_signal_handlers_disconnect_by_data(w->view, w);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(w->view), w);
    w->fresh.reset();
    gtk_widget_destroy(GTK_WIDGET(w->view));
    w->view = nullptr;
  }
  for (WebWindow* w : ended) {
    w->guard.page_ended = false;
    attach_view(w);
  }
}

// Nothing of the program stays on screen as a picture that looks alive: every window goes, one
// box says why (for a while, so that a session that restarts the program is not held up), and
// the program ends with a failure.
void GtkShell::lose_pages(int in_a_row) {
  pages_lost_ = true;
  std::fprintf(stderr,
               "the pages' web process ended %d times in a row, each soon after the pages came "
               "back: it cannot be kept running; Mirvane stops\n",
               in_a_row);
  for (auto& [label, w] : windows_) gtk_widget_hide(GTK_WIDGET(w->window));
  refresh_snapshot();
  auto stop = [](gpointer self) -> gboolean {
    static_cast<GtkShell*>(self)->quit(kPagesLostExit);
    return G_SOURCE_REMOVE;
  };
  g_timeout_add_seconds(static_cast<guint>(kPagesLostShownFor.count()), stop, this);
  if (!has_facility(Facility::Dialogs)) return;
  show_message(nullptr, context_.manifest.identity.product_name,
               pages_lost_text(read_settings_document().value_or("")), MessageKind::Error,
               [this] { quit(kPagesLostExit); });
}

void GtkShell::quit(int code) {
  if (quitting_) return;
  quitting_ = true;
  exit_code_ = code;
  gtk_main_quit();
}

}  // namespace mirvane::shell
