// Native dialogs: file open (files or folders, one or several, with filters), file save (filters,
// proposed name), message box and confirmation box.
//
// Main thread only. Every function returns at once; the dialog runs on the main loop (never
// gtk_dialog_run or another nested loop) and `done` is called exactly once on the main thread
// when it closes, by the user or because `parent` was destroyed. The dialog belongs to `parent`
// (which may be null) and is modal to it alone: the program's other windows keep working while
// it is up. It is kept above every window of the program, which are always on top, until it is
// answered (dialogs.cpp says how). `done` must not touch the dialog:
// it is destroyed right after `done` returns (or is being destroyed, when its parent went).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/app.h"

typedef struct _GtkWindow GtkWindow;

namespace mirvane::shell {

enum class OpenTarget { Files, Folders };

// nullopt: cancelled. Otherwise one path, or several when `options.multiple`.
using OpenDone = std::function<void(std::optional<std::vector<std::filesystem::path>>)>;
// nullopt: cancelled.
using SaveDone = std::function<void(std::optional<std::filesystem::path>)>;

// Filters: each FileFilter becomes one choice matching its extensions case-insensitively.
void show_open_dialog(GtkWindow* parent, const DialogOptions& options, OpenTarget target,
                      OpenDone done);
// The proposed name is `options.default_name`; the dialog asks before overwriting a file.
void show_save_dialog(GtkWindow* parent, const DialogOptions& options, SaveDone done);

enum class MessageKind { Info, Warning, Error };

// One "OK" button; `done` when closed.
void show_message(GtkWindow* parent, const std::string& title, const std::string& message,
                  MessageKind kind, std::function<void()> done);
// "OK" and "Cancel"; `done(true)` only for OK (closing the box counts as Cancel).
void show_confirm(GtkWindow* parent, const std::string& title, const std::string& message,
                  std::function<void(bool)> done);

}  // namespace mirvane::shell
