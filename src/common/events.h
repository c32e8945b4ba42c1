// The events the native side sends the views, as one table: each name with who sends it (a
// command body or desktop service of the back end, or the shell about a window) and whom it
// reaches. The senders spell the names through the constants here, and the contract the build
// writes for the front end (src/app/contract) lists the table, so a renamed event shows up in the
// front end's tests instead of in a view that stops hearing it.
//
// The payloads are the senders' own: records::reply_lupa_*_payload for the magnifier, the saved
// document for "palettes-updated" and "notes-updated", {file, path} for "document-set-aside" and {file, path, cause}
// for "document-not-saved" and "document-not-read" (commands/storage), the shell's notices as shell.h describes them.
// Pure data; any thread.
#pragma once

#include <string_view>

namespace mirvane::events {

enum class Sender { back_end, shell };
enum class Audience { every_window, one_window };

struct EventRow {
  std::string_view name;
  Sender from;
  Audience to;
};

inline constexpr std::string_view kPalettesUpdated = "palettes-updated";
inline constexpr std::string_view kNotesUpdated = "notes-updated";
inline constexpr std::string_view kDocumentSetAside = "document-set-aside";
inline constexpr std::string_view kDocumentNotSaved = "document-not-saved";
inline constexpr std::string_view kDocumentNotRead = "document-not-read";
inline constexpr std::string_view kLupaCapture = "lupa-capture";
inline constexpr std::string_view kLupaState = "lupa-state";
inline constexpr std::string_view kWindowCreated = "window-created";
inline constexpr std::string_view kWindowCreateFailed = "window-create-failed";
inline constexpr std::string_view kWindowFocus = "window-focus";
inline constexpr std::string_view kWindowFileHover = "window-file-hover";
inline constexpr std::string_view kWindowFileCancel = "window-file-cancel";
inline constexpr std::string_view kWindowFileDrop = "window-file-drop";
inline constexpr std::string_view kMonitorsChanged = "monitors-changed";
inline constexpr std::string_view kWindowCloseUnanswered = "window-close-unanswered";

inline constexpr EventRow kEventTable[] = {
    // After save_palettes wrote the file.
    {kPalettesUpdated, Sender::back_end, Audience::every_window},
    // After save_notes wrote the file: every notes window makes its changes on what it holds.
    {kNotesUpdated, Sender::back_end, Audience::every_window},
    // A damaged config.json, palettes.json or notes.json was set aside: {file, path} (the dock
    // tells the user).
    {kDocumentSetAside, Sender::back_end, Audience::every_window},
    // A save of config.json, palettes.json or notes.json failed, the first of a spell of
    // failures: {file, path, cause} (the dock tells the user).
    {kDocumentNotSaved, Sender::back_end, Audience::every_window},
    // A read of one of them failed (no access, a folder in its place), the first of a spell of
    // failures: {file, path, cause} (the dock tells the user).
    {kDocumentNotRead, Sender::back_end, Audience::every_window},
    // The magnifier's picks and its on/off state, to the window that started it.
    {kLupaCapture, Sender::back_end, Audience::one_window},
    {kLupaState, Sender::back_end, Audience::one_window},
    // To the window that asked for the new one.
    {kWindowCreated, Sender::shell, Audience::one_window},
    {kWindowCreateFailed, Sender::shell, Audience::one_window},
    // To the window concerned.
    {kWindowFocus, Sender::shell, Audience::one_window},
    {kWindowFileHover, Sender::shell, Audience::one_window},
    {kWindowFileCancel, Sender::shell, Audience::one_window},
    {kWindowFileDrop, Sender::shell, Audience::one_window},
    // A monitor added, removed or switched off, or a new screen size, to every window.
    {kMonitorsChanged, Sender::shell, Audience::every_window},
    // To the dock's window: the window manager closed a window whose page did not answer in time.
    {kWindowCloseUnanswered, Sender::shell, Audience::one_window},
};

}  // namespace mirvane::events
