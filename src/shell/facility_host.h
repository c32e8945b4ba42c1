// Inside the shell: the webview windows as the shell keeps them, and the narrow interface through
// which the facility calls ("plugin:<facility>|<command>") reach the shell. The GTK shell is the
// one FacilityHost of the program; the window commands' tests put a small one over real GTK
// windows in its place.
//
// Main thread only: every WebWindow and every call here belongs to the GTK main loop. A handler
// answers its call exactly once through the call's responder (now, or when its dialog or move
// ends).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "json/value.h"
#include "json/write.h"
#include "manifest/context.h"
#include "shell/facilities/autostart.h"
#include "shell/facilities/dialogs.h"
#include "shell/facilities/opener.h"
#include "shell/invoke.h"
#include "shell/portable/drawn_shape.h"
#include "shell/portable/fresh_frames.h"
#include "shell/shell.h"

namespace mirvane::shell {

class GtkShell;

// The last button press on the view, which a move started by the page continues.
struct PressState {
  bool pressed = false;
  guint button = 0;
  gint x_root = 0, y_root = 0;
  guint32 time = 0;
};

// Files dragged over the window: hovering since the first motion, a drop waiting for its data.
struct FileDragState {
  bool hovering = false;
  bool drop_pending = false;
};

// What keeps a window through what is not the user leaving it: its page's web process that ended
// (page_recovery.cpp).
struct GuardState {
  bool page_ended = false;         // a reload of its page is on its way
  std::uint64_t ended_in = 0;      // the ending of its group's web process it last took part in
};

// Test builds: scripts waiting for the page to load, and the start-up figures already traced.
struct TestHooks {
  std::vector<std::string> pending_scripts;
  bool page_loaded = false;
  bool traced_map = false;
  bool traced_paint = false;
  bool traced_frame = false;
  bool traced_live = false;
};

// A transparent view as the shell draws it (fresh_frames.cpp): the latest fresh picture of its
// page, the frame held off the screen until the next one comes, and the wait for that one.
struct FreshView {
  FreshFrames policy;
  cairo_surface_t* picture = nullptr;
  GdkWindow* held = nullptr;  // frozen until the picture comes, or is late
  guint wait_timeout = 0;     // the picture asked for last is late, then given up
  bool own_redraw = false;    // the shell, not the engine, is invalidating the view
  // The window takes the pointer only where its pictures have something drawn
  // (EngineOptions::input_where_drawn), last given this input shape (logical pixels).
  bool input_where_drawn = false;
  std::optional<std::vector<ShapeRect>> input_shape;
  FreshView() = default;
  FreshView(const FreshView&) = delete;
  FreshView& operator=(const FreshView&) = delete;
  ~FreshView();
};

struct WebWindow {
  GtkShell* shell = nullptr;  // for the signal handlers; the facility calls use their host
  std::string label;
  std::uint64_t serial = 0;   // tells a closed window from a newer one with the same label
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;  // null until attached (once mapped, or at once when hidden)
  // The window's settings as they stand: the record it was made from, changed by the commands
  // that change a setting (always on top, focusable). Nothing else keeps a copy of one.
  manifest::WindowRecord record;
  PressState press;
  FileDragState drag;
  // The view's size when the shell last looked for a pointer that it no longer covers, and a
  // leave the shell gave the view when its window was hidden (gtk_shell.cpp).
  struct {
    int width = 0, height = 0;
    bool left_when_hidden = false;
  } pointer;
  GuardState guard;
  // The dialogs the page in the view waits for: its own file choosers and questions, and a
  // command's dialog that belongs to this window. They go, answered as cancelled, when that
  // page's web process ends (page_recovery.cpp); a plain message box asks nothing and stays.
  PageDialogs page_dialogs;
  // On its way out (window_closing.h): its page is writing what it holds.
  bool closing = false;
  // Shown at least once (made visible, or shown since): a window made hidden takes the focus its
  // record asks for when its page first shows it, as a visible one does when it is made.
  bool shown_before = false;
  // The focus was asked for before the window was on screen: it is asked again once it is there,
  // as a window manager gives no focus to a window it has not mapped yet.
  bool activate_when_mapped = false;
  TestHooks hooks;
  // The last settled frame of the window's page, drawn over the view from the map until the
  // page says it has painted; null once live (and for every window but the one that keeps one).
  cairo_surface_t* startup_frame = nullptr;
  guint startup_frame_timeout = 0;
  bool frame_as_background = false;  // the launcher made the frame the X window's background
  // Set for a transparent window's view: the shell draws it (fresh_frames.cpp).
  std::unique_ptr<FreshView> fresh;
};

// A facility call, after the permission set let it through.
struct FacilityCall {
  WebWindow* caller;
  std::string key;         // "plugin:window|set_position"
  json::Value args;        // parsed
  std::string args_text;   // as posted, for values passed on untouched
  std::shared_ptr<Responder> responder;
  std::vector<int> scopes;  // the command scopes of the grants that allowed it
};

class FacilityHost {
 public:
  virtual ~FacilityHost() = default;

  // Windows by label; nullptr when there is none.
  virtual WebWindow* find(std::string_view label) = 0;
  virtual std::vector<std::string> labels() = 0;
  // Makes a window from a record; `creator` gets the creation notices. Error: why not.
  virtual Result<WebWindow*> create_window(const manifest::WindowRecord& record,
                                           WebWindow* creator) = 0;
  // Shows the window (and gives it the focus when `activate`), or hides it.
  virtual void show(WebWindow* w, bool activate) = 0;
  virtual void hide(WebWindow* w) = 0;
  // The program quits as its own Exit does (every page writes what it holds, then the process
  // ends), `closed_from_outside` being the window whose close by the window manager began it (its
  // page does its own close meanwhile; window_closing.h). Once: a later call changes nothing.
  virtual void quit_program(WebWindow* closed_from_outside) = 0;
  // Moves the window with the pointer; `done` is answered when the move ends.
  virtual void start_dragging(WebWindow* w, std::shared_ptr<Responder> done) = 0;
  // The page has painted its content: a start-up frame still shown gives way to the view.
  virtual void frame_painted(WebWindow* w) {}
  // The page has settled after a change: the shell keeps its picture for the next start (for
  // the window that keeps one; any other is answered at once). `done` is answered once the
  // picture is stored, or with the reason it could not be.
  virtual void frame_settled(WebWindow* w, std::shared_ptr<Responder> done) { done->resolve("null"); }

  // Events: to every window (no target) or to one label; who listens to what.
  virtual void emit_now(std::optional<std::string_view> target, std::string_view event,
                        std::string_view payload_json) = 0;
  virtual void listen(std::string_view label, std::string_view event) = 0;
  virtual void unlisten(std::string_view label, std::string_view event) = 0;

  // What the program was built with.
  virtual bool has_facility(Facility f) const = 0;
  virtual const manifest::Identity& identity() const = 0;
  virtual const Opener& opener() const = 0;
  virtual Result<Autostart> autostart() const = 0;
  // How the shell's boxes and choosers speak and look now: the settings' language and theme.
  virtual BoxLook settings_look() const { return {}; }
  // The X server has gone (common/display_loss.h): from then on nothing may ask it anything, and
  // the calls answer from what the shell last knew, or are refused (WithoutDisplay).
  virtual bool display_gone() const { return false; }
};

using FacilityHandler = void (*)(FacilityHost& host, FacilityCall& call);

// What a call does once the display is gone.
enum class WithoutDisplay {
  runs,     // it reaches no X server, or answers from what the shell last knew
  refused,  // it would change or ask the screen: answered kDisplayGone
};

struct FacilityRow {
  std::string_view key;
  std::optional<Facility> needs;  // the facility it belongs to; nullopt: always there
  FacilityHandler run;
  WithoutDisplay without_display = WithoutDisplay::runs;
};

// The refusal of a call that needs the screen once the X server has gone.
inline constexpr const char* kDisplayGone = "the display is gone";

// The window and webview commands (window_calls.cpp) and every other facility's
// (facility_calls.cpp).
std::span<const FacilityRow> window_facility_rows();
std::span<const FacilityRow> other_facility_rows();

// Runs the call's handler, or answers "Command " + key + " not found" for a key without a
// handler or whose facility the program did not register, or kDisplayGone for a call refused
// without the display.
void route_facility(FacilityHost& host, FacilityCall call);

// The window a command is about: the one its `label` names, else the caller. Null after
// answering the call when there is none ("window not found: <label>") or the label is no text.
WebWindow* target_window(FacilityHost& host, FacilityCall& call);

// A reply written with our JSON module (compact).
template <typename Write>
std::string reply_text(Write write) {
  std::string out;
  json::Writer w(out, json::Layout::compact);
  write(w);
  return out;
}

}  // namespace mirvane::shell
