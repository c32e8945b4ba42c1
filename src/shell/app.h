// AppHandle: the running application as the back end's command bodies and background services
// see it — folders, windows by label, events, dialogs, the opener, the main loop and the task
// runtime. It is the seam between the application core / desktop integration and the webview
// shell: the GTK/WebKitGTK shell implements it for the program, the test double
// (testing/fake_app.h) for the command runner and the tests. Both answer the texts below.
//
// Threads: every method may be called from any thread. Window and event operations are carried
// out on the main thread; called from another thread they are marshalled there in call order
// (FIFO), and the ones that answer a value wait for it. Dialogs must be called from a thread other
// than the main one (a task): the dialog runs on the main loop while the caller blocks, without a
// nested main loop, so no other command runs inside the one that opened it.
//
// Handles are shared: `std::shared_ptr<AppHandle>` is the "owned copy" handed to threads that
// outlive a command (the watchdog, the magnifier).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace mirvane::shell {

enum class Folder {
  AppData,    // $XDG_DATA_HOME/com.mirvane.app (default ~/.local/share/com.mirvane.app)
  LocalData,  // $XDG_CACHE_HOME/com.mirvane.app (default ~/.cache/com.mirvane.app)
  Resource,   // the folder holding resources/: <prefix>/share/mirvane, or the program's folder
};

struct FileFilter {
  std::string name;                     // e.g. "PNG"
  std::vector<std::string> extensions;  // without dots, e.g. {"png"}
};

struct DialogOptions {
  std::string title;                  // empty: the toolkit's default
  std::vector<FileFilter> filters;
  std::string default_name;           // save dialogs: the proposed file name (no folder part)
  bool multiple = false;              // open dialogs: allow several files
};

struct WindowInfo {
  std::string label;
  std::uint64_t native_id = 0;  // X11 window id of the toplevel; 0 while not realized
  bool visible = false;
  bool always_on_top = false;   // what the program asked for, not what the WM shows
};

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // The folder's absolute path, or the error kUnknownPath when it cannot be resolved.
  // Does not create it.
  virtual Result<std::filesystem::path> folder(Folder which) const = 0;

  // Events. The payload is JSON text (already written compact). `emit` reaches every window,
  // the emitter included; `emit_to` only the window with that label. A window whose page has not
  // finished loading gets its events when it has. Fire and forget; order is kept per caller.
  virtual void emit(std::string_view event, std::string payload_json) = 0;
  virtual void emit_to(std::string_view label, std::string_view event,
                       std::string payload_json) = 0;

  // Windows by label (webview windows only). A label without a window answers
  // window_not_found(label); once the X server has gone, the calls that would change a window
  // answer "the display is gone" (common/display_loss.h).
  virtual bool has_window(std::string_view label) = 0;
  virtual std::vector<WindowInfo> windows() = 0;  // a snapshot, safe from any thread
  virtual Result<void> focus_window(std::string_view label) = 0;
  virtual Result<void> show_window(std::string_view label, bool activate) = 0;
  virtual Result<void> hide_window(std::string_view label) = 0;
  virtual Result<void> set_focusable(std::string_view label, bool focusable) = 0;
  virtual Result<void> set_always_on_top(std::string_view label, bool on) = 0;
  // Posts a close request through the main loop; a missing window is not an error.
  virtual Result<void> request_close(std::string_view label) = 0;
  // Moves and sizes the toplevel in physical pixels in one step, without activating it or
  // changing its stacking. Values are passed as given: the caller clamps them to what X accepts.
  // An X error is trapped and answered as x_error_moving (it never ends the program).
  virtual Result<void> move_resize_physical(std::string_view label, int x, int y, int w,
                                            int h) = 0;

  // Native dialogs, transient for the window `parent_label` (or none when it does not exist).
  // Return nullopt (or an empty list) when the user cancelled, and when the page of that window
  // went with its web process first (the dialog goes with it: nobody would hear what the command
  // did with the answer), or the X server has gone. Never call on the main thread.
  virtual std::optional<std::vector<std::filesystem::path>> open_dialog(
      std::string_view parent_label, const DialogOptions& options) = 0;
  virtual std::optional<std::filesystem::path> save_dialog(std::string_view parent_label,
                                                           const DialogOptions& options) = 0;

  // Opener: the system's default handler. `open_url` takes an address, `open_path` a file or
  // folder; neither goes through a shell. Error: the cause's text.
  virtual Result<void> open_url(std::string_view url) = 0;
  virtual Result<void> open_path(const std::filesystem::path& path) = 0;

  // Ends the program with exit code 0 once every window's page has written what it holds: the
  // windows leave the screen at once and each page is asked at once, a second at most in all
  // (shell/window_closing.h). Returns at once; the process ends on the main loop, through
  // end_process (common/thread.h), so no static destructor runs under the threads still running.
  virtual void quit() = 0;
  // True once the program has begun to end (its Exit or an ending signal, its last window gone,
  // or its pages lost for good, with its last box up): it does not run on, whatever it is asked.
  virtual bool ending() = 0;

  // Runs `fn` on the main thread, after the work already queued there.
  virtual void run_on_main(std::function<void()> fn) = 0;
  virtual bool on_main_thread() const = 0;
  // Runs `fn` on the task runtime (one worker per processor). Nothing waits for it.
  virtual void spawn_task(std::function<void()> fn) = 0;
};

using AppPtr = std::shared_ptr<AppHandle>;

// What every AppHandle answers, word for word.
// A folder that cannot be resolved.
inline constexpr std::string_view kUnknownPath = "unknown path";
// A window operation on a label that has no window.
inline std::string window_not_found(std::string_view label) {
  return "window not found: " + std::string(label);
}
// A window that has no X window yet (not realized).
inline std::string no_native_handle(std::string_view label) {
  return "window has no native handle: " + std::string(label);
}
// A move the X server refused, with its error code (2, BadValue, for a size it cannot take).
inline std::string x_error_moving(int code, std::string_view label) {
  return "X error " + std::to_string(code) + " moving " + std::string(label);
}

}  // namespace mirvane::shell
