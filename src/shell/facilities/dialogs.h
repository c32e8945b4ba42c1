// Native dialogs: file open (files or folders, one or several, with filters), file save (filters,
// proposed name), message box and confirmation box.
//
// Each speaks and looks as `look` says (portable/box_texts.h): its buttons, a chooser's title
// when the caller gives none and the question before a save replaces a file in the settings'
// language, GTK's dark variant under the dark theme (apply_box_theme), and no maximise or
// minimise button. GTK's own texts inside a file chooser (its places, its columns) stay in the
// system's language.
//
// Main thread only. Every function returns at once; the dialog runs on the main loop (never
// gtk_dialog_run or another nested loop) and `done` is called exactly once on the main thread
// when it closes, by the user or because `parent` was destroyed. The dialog belongs to `parent`
// (which may be null) and is modal to it alone: the program's other windows keep working while
// it is up. It comes up with the keyboard focus, clear of the windows boxes keep off (the dock),
// and stays above its parent; a window of the program opened while it is up comes up above it.
// `done` must not touch the dialog: it is destroyed right after `done` returns (or is being
// destroyed, when its parent went).
// Each function answers an `OpenDialog`, through which its owner can close the dialog before
// the user answers it (the page that waits for it went away); `done` is then called as for a
// cancel.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/portable/box_texts.h"

typedef struct _GtkWindow GtkWindow;
typedef struct _GtkWidget GtkWidget;

namespace mirvane::shell {

// One dialog while it is up. Main thread; copies refer to the same dialog. Empty (default made)
// or answered: `open()` is false and `close()` does nothing.
class OpenDialog {
 public:
  OpenDialog() = default;
  bool open() const { return dialog_ && *dialog_; }
  // Takes the dialog off the screen unanswered: its `done` runs now, as for Cancel (nullopt,
  // false), before this returns.
  void close() const;

  // Made by the functions below: the dialog's slot, which it empties when it is answered or goes.
  explicit OpenDialog(std::shared_ptr<GtkWidget*> dialog) : dialog_(std::move(dialog)) {}

 private:
  std::shared_ptr<GtkWidget*> dialog_;
};

// The dialogs whose answers go to one page, to be taken away with it when it goes unanswered
// (its web process ended): the page that comes back in its place did not ask, and an answer the
// old one can no longer take would be the user's choice dropped in silence (a file chosen and
// never written, a question answered and never acted on). Main thread.
class PageDialogs {
 public:
  // Keeps `dialog` (forgetting the ones answered meanwhile).
  void add(OpenDialog dialog);
  // Closes every one still open, each answered as cancelled; none is kept after.
  void close_all();
  std::size_t open_count() const;

 private:
  std::vector<OpenDialog> dialogs_;
};

enum class OpenTarget { Files, Folders };

// nullopt: cancelled. Otherwise one path, or several when `options.multiple`.
using OpenDone = std::function<void(std::optional<std::vector<std::filesystem::path>>)>;
// nullopt: cancelled.
using SaveDone = std::function<void(std::optional<std::filesystem::path>)>;

// Every box and chooser shown from now on comes up clear of `window` while it is on screen (as
// far as the screen has room), for as long as `window` lives.
void keep_boxes_off(GtkWindow* window);

// GTK's widgets of the whole program (these dialogs, and the pop-up of a page's drop-down list)
// in Adwaita's dark variant under the dark theme, its light one under the light theme.
void apply_box_theme(const BoxLook& look);

// Filters: each FileFilter becomes one choice matching its extensions case-insensitively.
OpenDialog show_open_dialog(GtkWindow* parent, const DialogOptions& options, OpenTarget target,
                            const BoxLook& look, OpenDone done);
// The proposed name is `options.default_name`; the dialog asks before replacing a file (a
// confirmation box of its own, which leaves the chooser up when cancelled).
OpenDialog show_save_dialog(GtkWindow* parent, const DialogOptions& options, const BoxLook& look,
                            SaveDone done);

enum class MessageKind { Info, Warning, Error };

// One "OK" button; `done` when closed.
OpenDialog show_message(GtkWindow* parent, const std::string& title, const std::string& message,
                        MessageKind kind, const BoxLook& look, std::function<void()> done);
// "OK" and "Cancel"; `done(true)` only for OK (closing the box counts as Cancel).
OpenDialog show_confirm(GtkWindow* parent, const std::string& title, const std::string& message,
                        const BoxLook& look, std::function<void(bool)> done);

}  // namespace mirvane::shell
