// GtkShell: the pages after their web process ended unasked (a crash, its memory limit). Every
// page that ended is loaded again in its window, so each window is drawn and answers again; the
// rule of when (at once, after a growing wait, or never) is ReloadBackoff's, kept per
// web-process group by ProcessEndings (portable/page_recovery.h).
//
// One ending reaches every view of its group's process, each with its own signal: the views
// that end before their group's reload, or within a second of it without having taken part in an
// ending yet, belong to that ending. A group that cannot be kept alive: the shared one stops the
// program (lose_pages); a window with a process of its own is closed alone. Each reload, each
// wait and each window given up leaves a line on standard error.
#include <cstdio>
#include <vector>

#include "common/events.h"
#include "json/write.h"
#include "shell/facilities/dialogs.h"
#include "shell/gtk_shell.h"
#include "shell/portable/page_recovery.h"

namespace mirvane::shell {

namespace {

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

std::string GtkShell::process_group(std::string_view label) const {
  return web_process_group(label, engine_.own_web_process);
}

void GtkShell::page_process_ended(WebWindow* w, WebKitWebProcessTerminationReason reason) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  // Once the X server has gone the program is quitting, and mending would reach X (new views, its
  // dialogs closed): a page that ended has nothing left to write.
  if (display_gone()) return;
  // The page that waited for these is gone, and the one that comes back knows nothing of them:
  // a chooser left up would take the user's choice and drop it (a Save that writes nothing and
  // says nothing). Each is answered as cancelled, which also ends what a command holds for its
  // dialog (the always-on-top watchdog's exemption of its window).
  w->page_dialogs.close_all();
  // After the program has given up: nothing to mend.
  if (pages_lost_) return;
  const std::string group = process_group(w->label);
  w->guard.page_ended = true;
  const auto report = endings_.ended(group, w->guard.ended_in, ProcessEndings::Clock::now());
  if (report.what == ProcessEndings::Report::Do::give_up) {
    if (group.empty()) return lose_pages(report.in_a_row);
    return give_up_window(w, report.in_a_row);
  }
  w->guard.ended_in = report.ending;
  if (report.what == ProcessEndings::Report::Do::reload) {
    if (report.in_a_row > 1)
      std::fprintf(stderr, "%s ended %d times in a row; reloading %s in %lld ms\n",
                   group.empty() ? "the pages' web process"
                                 : ("window " + group + ": its web process").c_str(),
                   report.in_a_row, group.empty() ? "them" : "it",
                   static_cast<long long>(report.wait.count()));
    struct Reload {
      GtkShell* shell;
      std::string group;
    };
    g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(report.wait.count()),
                       [](gpointer data) -> gboolean {
                         auto* r = static_cast<Reload*>(data);
                         r->shell->reload_ended_pages(r->group);
                         return G_SOURCE_REMOVE;
                       },
                       new Reload{this, group}, [](gpointer data) { delete static_cast<Reload*>(data); });
  }
  std::fprintf(stderr, "window %s: its web process %s; reloading the page\n", w->label.c_str(),
               reason_text(reason));
}

// Each page that ended comes back in a new view: the engine keeps an ended page's
// last size as the old view's natural size, and a window the user cannot resize takes its
// natural size, so the dock would keep the size it had at the crash (in positioning mode, a
// strip under its bar that takes clicks). The group's views go first: the first new one starts the
// group's new web process, and the others share it.
void GtkShell::reload_ended_pages(const std::string& group) {
  endings_.reloaded(group);
  if (pages_lost_ || display_gone()) return;
  std::vector<WebWindow*> ended;
  for (auto& [label, w] : windows_)
    if (w->guard.page_ended && w->view && process_group(label) == group) ended.push_back(w.get());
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

// A window with a process of its own whose process keeps ending: it goes as a window whose page
// did not answer its close, so the dock clears its shown flag ("window-close-unanswered", as
// window_closing.h) rather than open it again into the same run; the other windows, in processes
// of their own, go on. Asked for again, it comes in a new process and a new run.
void GtkShell::give_up_window(WebWindow* w, int in_a_row) {
  std::fprintf(stderr,
               "window %s: its web process ended %d times in a row, each soon after the page came "
               "back: the window is closed\n",
               w->label.c_str(), in_a_row);
  endings_.forget(process_group(w->label));
  w->closing = true;
  hide(w);
  // Not from inside the view's own signal: the window and its view go from the main loop.
  struct Doomed {
    GtkShell* shell;
    std::string label;
    std::uint64_t serial;
  };
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE,
                  [](gpointer data) -> gboolean {
                    auto* d = static_cast<Doomed*>(data);
                    WebWindow* gone = d->shell->find(d->label, d->serial);
                    if (!gone) return G_SOURCE_REMOVE;
                    gtk_widget_destroy(GTK_WIDGET(gone->window));
                    d->shell->emit_now(std::string_view("main"), events::kWindowCloseUnanswered,
                                       reply_text([&](json::Writer& j) {
                                         j.begin_object();
                                         j.key("label");
                                         j.string(d->label);
                                         j.end_object();
                                       }));
                    return G_SOURCE_REMOVE;
                  },
                  new Doomed{this, w->label, w->serial},
                  [](gpointer data) { delete static_cast<Doomed*>(data); });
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
  const std::string settings = read_settings_document().value_or("");
  show_message(nullptr, context_.manifest.identity.product_name, pages_lost_text(settings),
               MessageKind::Error, box_look(settings), [this] { quit(kPagesLostExit); });
}

void GtkShell::quit(int code) {
  if (quitting_) return;
  quitting_ = true;
  exit_code_ = code;
  gtk_main_quit();
}

}  // namespace mirvane::shell
