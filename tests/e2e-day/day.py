"""A day of a user, end to end, with real clicks and keys only: what it does runs on any build of
the program, the release build that `make run` starts among them (no automation, no test hooks).

The day starts the program file itself, with folders of its own, inside the X session it runs in
(tests/harness/session.sh). It finds windows by their role (WM_WINDOW_ROLE, the window's label)
and places inside them by the layout that the settings it writes before the start give them
(the language, the text size, the dock's buttons, every window's place), and it reads what
happened from the files on disk, the program's processes, the X windows and a sound server of its
own (the session's is left as the suites after it expect it).

  first run      the dock's first start, with nothing saved: its menu, the settings window, Exit
  each round     a start over the day's settings (written before the first), the settings
                 window's tabs, an export through the real file chooser, its box read for 15 s
                 while the dock's menu is used, the companion shown and playing, a note typed and
                 pinned, a note typed in its pinned note and then thrown away in the notes window,
                 notes thrown away after a pause in front of their box, the drawer making
                 previews of large pictures, the picker taking a colour off the drawing
                 application, the studio's settings imported (their box read for 20 s), the
                 volume moved on the slider they bring, the slider taken off again, Exit
  at the end     a start again, and Exit

After every step the program must still run (or have ended with 0 where the step ends it), and
the documents read whole, with every note kept, none thrown away back, every colour picked and
the dock's buttons. A round takes some two minutes; rounds follow one another until the day's
length is over (one at least). The day fails on any crash or lost document, and says which step
was running, with a picture of the screen then.

    python3 tests/e2e-day/day.py [--seconds N] [--folder DIR] PROGRAM

MIRVANE_OBSERVER names the harness's observer (tests/harness/observer.cpp), which paints the
colour the picker takes, as the drawing application beside the dock would show it.
"""

import argparse
import contextlib
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "harness"))

from mirvane_e2e import (  # noqa: E402
    SoundServer, active_window, click_at, client_list, move_pointer, poll, press_at, process_running,
    process_tree, release_button, stacking, web_processes, window_rect, window_with_role,
    write_png, xdotool, xprop,
)

# ---- the day's settings and the layout they give -------------------------------------------------

DOCK_AT = (600, 960)
COMPANION_AT = (1500, 560)
BUTTONS = [
    {"id": 1, "type": "system", "action": "notepad", "label": "Notes", "emoji": "📝"},
    {"id": 2, "type": "system", "action": "palette", "label": "Palette", "emoji": "🎨"},
    {"id": 3, "type": "system", "action": "cajon", "label": "Drawer", "emoji": "🗄️"},
    {"id": 4, "type": "system", "action": "clock", "label": "Clock", "emoji": "🕐"},
]
# The volume slider comes with the studio's settings file, which the user imports to move the
# volume, and goes again from the dock's menu: while it is on the bar the dock asks the sound
# server for the level every 3 s, and the rest of the day is meant to leave the back end quiet for
# as long as a user does.
SLIDER = {"id": 5, "type": "media", "action": "volume", "label": "Volume", "emoji": "🔊", "isSlider": True}
PICTURES = [("Sketch 1.png", (5200, 3600), (200, 60, 40)), ("Sketch 2.png", (4800, 4000), (40, 120, 200)),
            ("Reference.png", (6000, 3400), (90, 160, 70))]
# The colour the drawing application shows in round n, which the picker takes: a new one each
# round, since a palette keeps a colour once.
def paint_of(n):
    return f"{(0xC83C1E + n * 0x0B1D07) & 0xFFFFFF:06X}"


def settings(pictures, buttons=BUTTONS):
    return {"version": 1, "theme": "dark", "language": "en", "isFirstRun": False, "configured": True,
            "opacity": 0.85, "size": 1, "showNames": True, "textSize": "medium", "orderMode": "ctrlDrag",
            "checkUpdates": False, "position": {"x": DOCK_AT[0], "y": DOCK_AT[1]},
            "sliderCalibrated": True, "lastVolume": 40, "buttons": buttons,
            "companionPosition": {"x": COMPANION_AT[0], "y": COMPANION_AT[1]},
            "companionSize": {"width": 300, "height": 300},
            "shortcutFolders": [{"id": "f-general", "name": "General", "color": ""}],
            "shortcuts": [{"id": f"s{i + 1}", "folderId": "f-general", "targetPath": path,
                           "name": os.path.basename(path), "kind": "image", "subLabel": ""}
                          for i, path in enumerate(pictures)]}


# Points inside each window, from its top-left corner (a negative y counts from its bottom), as
# the day's settings lay the windows out. The dock is 234 x 77 with them, 340 x 77 with the
# slider; its start checks that, so a changed layout fails there, by name, rather than clicking
# beside its buttons.
DOCK_SIZE = (234, 77)
DOCK_WITH_SLIDER = (340, 77)
DOCK = {"notes": (32, 32), "palette": (82, 32), "drawer": (132, 32), "clock": (192, 32), "slider": (245, 32)}
VOLUME = (260, 61, 32)  # the slider's range: its left edge and width, its middle row
RANGE_THUMB = 12  # the stylesheet's thumb width; the range runs between its half-widths
# The dock's menu: "Delete" and "Add... →", its last two items, whichever button it was opened on.
MENU = {"Delete": (125, -75), "Add": (125, -28)}
SETTINGS = {"Media": (76, 74), "Keyboard": (76, 111), "Utilities": (76, 148), "Companion": (76, 185),
            "Extras": (76, 222), "Feedback": (75, 377), "Support": (75, 414), "Exit": (75, 451),
            "Close": (729, 446), "Export": (291, 193), "Import": (512, 193),
            "Show the companion": (193, 154)}
NOTES = {"New": (375, 23), "Back": (30, 23), "Pin": (356, 23), "Delete": (394, 23)}
PINNED_TEXT = (150, 200)  # inside a pinned note's text, below its strip
PALETTE = {"Pick colours": (67, 96)}

# How long a user reads a box before answering it, and the pause before a note is thrown away,
# longer than the web engine's idle time for the shared script context it reads calls in (10 s).
READ_S = 15.0
PAUSE_S = 11.5
START_S = 60.0  # a start on a loaded machine, with its first paint


class DayFailed(AssertionError):
    pass


def at(rect, point):
    x, y, w, h = rect
    px, py = point
    return x + px, y + (py if py >= 0 else h + py)


def title(window):
    out = xprop(window, "_NET_WM_NAME")
    m = re.search(r'= "(.*)"', out)
    return m.group(1) if m else ""


class Program:
    """The program file started as a user starts it, with the day's folders; ended by its pid."""

    def __init__(self, path, home, log_path, sound):
        self.path, self.home = path, home
        self.env = dict(os.environ, HOME=home, PULSE_SERVER=sound.address)
        for var, sub in (("XDG_DATA_HOME", ".local/share"), ("XDG_CACHE_HOME", ".cache"),
                         ("XDG_CONFIG_HOME", ".config")):
            self.env[var] = os.path.join(home, sub)
            os.makedirs(self.env[var], exist_ok=True)
        self.log_path = log_path
        self.proc = None
        self.seen = set()  # every process of the program's tree seen, to end what it left

    def start(self):
        self.log = open(self.log_path, "ab")
        self.started = time.time()
        self.proc = subprocess.Popen([self.path], env=self.env, stdout=self.log, stderr=subprocess.STDOUT,
                                     cwd=self.home)

    def running(self):
        self.seen.update(process_tree(self.proc.pid))
        return self.proc.poll() is None

    def ended(self):
        """None while it runs; else how it ended, in words."""
        if self.running():
            return None
        code = self.proc.returncode
        return f"signal {signal.Signals(-code).name}" if code < 0 else f"exit code {code}"

    def wait(self, timeout):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def stop(self):
        """Ends what is left of this start: the program (SIGTERM, then SIGKILL), its web processes."""
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            if self.wait(20) is None:
                self.proc.kill()
                self.proc.wait()
        for pid in sorted(self.seen - {self.proc.pid if self.proc else -1}):
            with contextlib.suppress(ProcessLookupError, PermissionError):
                if process_running(pid):
                    os.kill(pid, signal.SIGKILL)
        self.seen.clear()
        if self.proc:
            self.log.close()

    def tail(self, lines=30):
        try:
            with open(self.log_path, errors="replace") as f:
                return "".join(f.readlines()[-lines:])
        except FileNotFoundError:
            return "(not started)\n"

    def data(self, name):
        return os.path.join(self.env["XDG_DATA_HOME"], "com.mirvane.app", name)

    def cache(self, *parts):
        return os.path.join(self.env["XDG_CACHE_HOME"], "com.mirvane.app", *parts)


class Day:
    def __init__(self, program_path, folder, observer, say=lambda line: print(line, flush=True)):
        self.folder = folder
        self.home = os.path.join(folder, "home")
        os.makedirs(self.home, exist_ok=True)
        # A sound server of the day's own: the volume it moves is not the session's.
        self.sound = SoundServer("mirvane_day")
        self.program = Program(program_path, self.home, os.path.join(folder, "program.log"), self.sound)
        self.observer = observer
        self.say = say
        self.painter = None
        self.step = "(none yet)"
        self.round = 0
        # What the files must hold from now on: the notes kept (by title), the colours picked.
        self.kept_notes = []
        self.thrown = []
        self.picked = []
        self.companion = False
        self.buttons = [b["action"] for b in BUTTONS]  # what config.json's dock must hold

    # ---- the frame ------------------------------------------------------------------------------
    def run(self, seconds):
        began = time.monotonic()
        try:
            self.sound.start()
            self.paint(paint_of(0))
            self.pictures = self.make_pictures()
            self.studio = self.make_studio_settings()
            self.do("first run", self.first_run, ends=True)
            while True:
                self.do("start", self.start_over_settings if self.round == 0 else self.start)
                for name, fn in self.ROUND:
                    self.do(name, getattr(self, fn))
                self.do("quit", self.quit, ends=True)
                self.round += 1
                if time.monotonic() - began >= seconds:
                    break
            self.do("start again", self.start)
            self.do("quit at the end of the day", self.quit, ends=True)
            self.say(f"day: {self.round} round(s) in {time.monotonic() - began:.0f} s, nothing lost")
        finally:
            self.program.stop()
            self.close_painter()
            self.sound.close()

    ROUND = [
        ("the settings window's tabs", "settings_tabs"),
        ("an export, its box read for 15 s", "export"),
        ("the companion shown", "show_companion"),
        ("the settings window closed", "close_settings"),
        ("notes typed and pinned", "notes"),
        ("a note typed in its pinned note, then thrown away", "type_pinned_then_throw"),
        ("a note thrown away after a pause", "throw_note"),
        ("another note thrown away after a pause", "throw_note"),
        ("the notes window closed", "close_notes"),
        ("the drawer's previews of large pictures", "drawer"),
        ("a colour picked off the screen", "pick"),
        ("the studio's settings imported, their box read for 20 s", "import_studio"),
        ("the volume moved", "volume"),
        ("the volume slider taken off the dock", "remove_slider"),
    ]

    def do(self, name, fn, ends=False):
        """Runs one step: the program runs through it (or, when it `ends`, has ended with 0 at
        its end), and the files hold all they held before."""
        self.step = name
        # The clock's time, to set beside the program's own lines (GTK's carry the time too).
        self.say(f"day: {time.strftime('%H:%M:%S')} round {self.round}: {name}")
        try:
            fn()
            ended = self.program.ended()
            if ended and not ends:
                raise self.failed("the program ended")
            self.check_files()
        except DayFailed:
            raise
        except Exception as e:  # a timeout, an X tool's failure: told with the step
            raise self.failed(f"{type(e).__name__}: {e}") from None

    def failed(self, what):
        ended = self.program.ended() if self.program.proc else None
        picture = os.path.join(self.folder, "failure.png")
        subprocess.run(["import", "-window", "root", picture], capture_output=True, timeout=60)
        return DayFailed(f"the day failed in round {self.round}, step {self.step!r}: {what}"
                         + (f" ({ended})" if ended else "")
                         + f"\n--- the screen then: {picture}"
                         + f"\n--- the program's last lines:\n{self.program.tail()}")

    def read(self, name):
        """A document of the data folder: None when absent; fails when it does not read."""
        path = self.program.data(name)
        try:
            with open(path, encoding="utf-8") as f:
                return json.load(f)
        except FileNotFoundError:
            return None
        except (OSError, ValueError) as e:  # each document is replaced whole, never written in place
            raise self.failed(f"{name} does not read: {e}") from None

    def check_files(self):
        config = self.read("config.json")
        if self.step != "first run":
            if not config or [b.get("action") for b in config.get("buttons", [])] != self.buttons:
                raise self.failed(f"config.json lost the dock's buttons: {config and config.get('buttons')}")
        notes = self.read("notes.json") or {"notes": []}
        titles = [n.get("title") for n in notes.get("notes", [])]
        lost = [t for t in self.kept_notes if t not in titles]
        back = [t for t in self.thrown if t in titles]
        if lost or back:
            raise self.failed(f"notes.json lost {lost} or kept the thrown away {back}: {titles}")
        palettes = self.read("palettes.json") or {"palettes": []}
        colours = [c.upper() for p in palettes.get("palettes", []) for c in p.get("colors", [])]
        missing = [c for c in self.picked if c not in colours]
        if missing:
            raise self.failed(f"palettes.json lost the colours {missing}: {colours}")

    # ---- windows ----------------------------------------------------------------------------
    def poll(self, check, timeout=20, interval=0.05, what="condition"):
        """mirvane_e2e.poll, which also stops the moment the program has ended."""
        def checked():
            if self.program.proc.poll() is not None:
                raise self.failed(f"the program ended while waiting for {what}")
            return check()
        return poll(checked, timeout, interval, what)

    def stays(self, check, seconds, what):
        """Holds `check` true for `seconds` (a user's wait), polling; fails the moment it does not."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if not check():
                raise self.failed(f"{what} went while it should have stayed")
            time.sleep(0.25)

    def window(self, label, timeout=20):
        return self.poll(lambda: window_with_role(label), timeout, what=f"the window {label!r} on screen")

    def gone(self, label, timeout=20):
        self.poll(lambda: window_with_role(label) is None, timeout, what=f"the window {label!r} gone")

    def settled_rect(self, window, what):
        last = [None]

        def settled():
            now = window_rect(window)
            before, last[0] = last[0], now
            return now if now == before else None
        return self.poll(settled, interval=0.3, what=f"{what} settled")

    def dialogs(self):
        """The program's dialogs on screen (boxes and file choosers), bottom to top."""
        pid = str(self.program.proc.pid)
        return [w for w in stacking()
                if xprop(w, "_NET_WM_PID").strip().endswith(f"= {pid}")
                and "_NET_WM_WINDOW_TYPE_DIALOG" in xprop(w, "_NET_WM_WINDOW_TYPE")]

    def dialog(self, name=None, known=(), timeout=30):
        """A new dialog of the program (titled `name`, a regular expression), once it is active."""
        def find():
            return next((w for w in reversed(self.dialogs())
                         if w not in known and (name is None or re.search(name, title(w)))), None)
        box = self.poll(find, timeout, what=f"the dialog {name or ''!r}".replace(" ''", ""))
        xdotool("windowactivate", "--sync", box, check=False)
        self.poll(lambda: active_window() == box, what="the dialog with the keyboard focus")
        return box

    def answer(self, box, key):
        """Answers a box from the keyboard (Return its default button, Alt+O its OK); once gone."""
        pressed = [None]

        def attempt():
            if box not in client_list():
                return True
            if active_window() != box:
                xdotool("windowactivate", "--sync", box, check=False)
            elif pressed[0] is None or time.monotonic() - pressed[0] >= 3.0:
                xdotool("key", "--clearmodifiers", key)
                pressed[0] = time.monotonic()
            return False
        self.poll(attempt, interval=0.2, what="the box answered")

    def choose_file(self, name, path, save):
        """Types `path` into the GTK file chooser titled `name` and accepts it (Return again every
        few seconds while it stays open: its entry may still be completing what was typed)."""
        box = self.dialog(name)
        xdotool("key", "--clearmodifiers", "ctrl+a" if save else "ctrl+l")
        xdotool("type", "--delay", 4, path)
        state = {"at": time.monotonic(), "returns": 0}

        def attempt():
            if box not in client_list():
                return True
            if active_window() == box and time.monotonic() - state["at"] >= (3.0 if state["returns"] else 1.0):
                if state["returns"] == 3:  # nothing taken: type it again
                    xdotool("key", "--clearmodifiers", "ctrl+a" if save else "ctrl+l")
                    xdotool("type", "--delay", 4, path)
                    state["returns"] = 0
                else:
                    xdotool("key", "--clearmodifiers", "Return")
                    state["returns"] += 1
                state["at"] = time.monotonic()
            return False
        self.poll(attempt, 60, interval=0.2, what=f"{name!r} answered with {path}")

    def click(self, label, point, button=1):
        rect = self.settled_rect(self.window(label), label)
        click_at(*at(rect, point), button=button, env=self.program.env)

    def dock(self, button, mouse=1):
        self.click("main", DOCK[button], mouse)

    def menu_used_and_dismissed(self):
        """What a user does while a box waits: the dock's menu opened with a right click (its
        window asks the back end for the dock's state) and put away with Escape."""
        self.dock("clock", 3)
        menu = self.window("contextmenu")
        self.poll(lambda: active_window() == menu, what="the menu with the keyboard focus")
        xdotool("key", "Escape")
        self.gone("contextmenu")

    def open_settings(self):
        self.dock("clock", 3)
        self.window("contextmenu")
        self.click("contextmenu", MENU["Add"])
        return self.window("configurator")

    # ---- the steps ----------------------------------------------------------------------------
    def paint(self, colour):
        """The drawing application, showing `colour` beside the dock (the harness's observer)."""
        if not self.observer:
            raise self.failed("MIRVANE_OBSERVER names no observer (tests/harness/observer.cpp)")
        self.close_painter()
        self.painter = subprocess.Popen([self.observer, "--title", "canvas", "--color", colour],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        line = self.painter.stdout.readline()
        if not line.startswith("ready"):
            raise self.failed(f"the observer did not start: {line!r}")
        self.canvas = line.split()[1]
        xdotool("windowmove", "--sync", self.canvas, 1300, 80)

    def close_painter(self):
        if self.painter:
            self.painter.stdin.close()
            try:
                self.painter.wait(10)
            except subprocess.TimeoutExpired:
                self.painter.kill()
                self.painter.wait()
            self.painter = None

    def make_studio_settings(self):
        path = os.path.join(self.home, "studio.mirvane")
        with open(path, "w", encoding="utf-8") as f:
            json.dump(dict(settings(self.pictures, BUTTONS + [SLIDER]), companionVisible=True), f)
        return path

    def make_pictures(self):
        folder = os.path.join(self.home, "Pictures")
        os.makedirs(folder, exist_ok=True)
        paths = []
        for name, (w, h), rgb in PICTURES:
            path = os.path.join(folder, name)
            write_png(path, w, h, rgb)
            paths.append(path)
        return paths

    def first_run(self):
        """Nothing saved: the dock shows its one ghost button; its menu leads to the settings
        window, whose Exit ends the program."""
        self.program.start()
        main = self.window("main", START_S)
        self.settled_dock()
        x, y, w, h = self.settled_rect(main, "the first dock")
        self.click("main", (w // 2, 32), 3)
        self.window("contextmenu")
        self.click("contextmenu", MENU["Add"])
        self.window("configurator")
        self.click("configurator", SETTINGS["Exit"])
        code = self.program.wait(30)
        if code != 0:
            raise self.failed(f"Exit ended the first run with {self.program.ended() or 'nothing: it still runs'}")
        self.program.stop()

    def start_over_settings(self):
        """The user's settings in place (config.json), then a start."""
        os.makedirs(os.path.dirname(self.program.data("config.json")), exist_ok=True)
        with open(self.program.data("config.json"), "w", encoding="utf-8") as f:
            json.dump(settings(self.pictures), f)
        self.sound.pactl("set-sink-volume", self.sound.sink, "40%")
        self.start()

    def start(self):
        self.program.start()
        main = self.window("main", START_S)
        rect = self.poll(lambda: (lambda r: r if r[:2] == DOCK_AT else None)(window_rect(main)), START_S,
                    what=f"the dock at its place {DOCK_AT}")
        rect = self.settled_rect(main, "the dock")
        if rect[2:] != DOCK_SIZE:
            raise self.failed(f"the dock is {rect[2]} x {rect[3]}, not the {DOCK_SIZE[0]} x {DOCK_SIZE[1]} "
                            "that the day's layout was measured at")
        self.settled_dock()
        if self.companion:
            self.window("companion", START_S)

    def settled_dock(self):
        """Once the dock's page has settled: the shell takes the dock's start-up picture then."""
        picture = self.program.cache("startup", "main.png")
        self.poll(lambda: os.path.exists(picture) and os.path.getmtime(picture) >= self.program.started,
             START_S, what="the dock settled (its start-up picture taken)")

    def settings_tabs(self):
        self.open_settings()
        for tab in ("Keyboard", "Utilities", "Companion", "Extras", "Feedback", "Support", "Media"):
            self.click("configurator", SETTINGS[tab])
            self.stays(lambda: window_with_role("configurator"), 0.8, "the settings window")

    def export(self):
        self.path = os.path.join(self.home, f"settings-{self.round}.mirvane")
        self.click("configurator", SETTINGS["Extras"])
        self.click("configurator", SETTINGS["Export"])
        self.choose_file("^Save File$", self.path, save=True)
        box = self.dialog()
        self.read_box(box, READ_S)
        with open(self.path, encoding="utf-8") as f:
            exported = json.load(f)
        if [b["action"] for b in exported.get("buttons", [])] != [b["action"] for b in BUTTONS]:
            raise self.failed(f"the export holds other buttons: {exported.get('buttons')}")

    def read_box(self, box, seconds):
        """A box read for `seconds` while the dock is used, then answered with its OK (Return)."""
        end = time.monotonic() + seconds
        self.menu_used_and_dismissed()
        self.stays(lambda: box in client_list(), max(0.0, end - time.monotonic()), "the box")
        self.answer(box, "Return")

    def import_studio(self):
        self.open_settings()
        self.click("configurator", SETTINGS["Extras"])
        self.click("configurator", SETTINGS["Import"])
        self.choose_file("^Open File$", self.studio, save=False)
        box = self.dialog()
        self.read_box(box, READ_S + 5)
        self.buttons = [b["action"] for b in BUTTONS + [SLIDER]]
        self.poll(lambda: [b.get("action") for b in (self.read("config.json") or {}).get("buttons", [])] == self.buttons,
             what="the studio's buttons saved")
        self.close_settings()
        self.poll(lambda: window_rect(self.window("main"))[2:] == DOCK_WITH_SLIDER, what="the dock grown by the slider")

    def show_companion(self):
        if self.companion:
            self.window("companion")
            return
        before = set(web_processes(self.program.proc.pid))
        self.click("configurator", SETTINGS["Companion"])
        self.click("configurator", SETTINGS["Show the companion"])
        self.window("companion", START_S)
        self.poll(lambda: (self.read("config.json") or {}).get("companionVisible") is True,
             what="the companion's flag saved")
        self.poll(lambda: set(web_processes(self.program.proc.pid)) - before, START_S,
             what="the companion's own web process")
        self.companion = True  # it plays through the rest of the round: each start and Exit look

    def close_settings(self):
        self.click("configurator", SETTINGS["Close"])
        self.gone("configurator")

    def note_count(self):
        return len((self.read("notes.json") or {"notes": []})["notes"])

    def new_note(self, words):
        """"+ New" in the notes window, then the title typed: answers the note's title."""
        n = self.note_count()
        self.click("notepad", NOTES["New"])
        # The new note is saved as it is made, with the caret put in its title.
        self.poll(lambda: self.note_count() == n + 1, what="the new note saved")
        notes = self.window("notepad")
        self.poll(lambda: active_window() == notes, what="the notes window with the keyboard focus")
        xdotool("type", "--delay", 30, words)
        self.poll(lambda: words in [x.get("title") for x in self.read("notes.json")["notes"]],
             what=f"the note {words!r} saved")
        return words

    def notes(self):
        self.dock("notes")
        self.window("notepad")
        words = self.new_note(f"Buy cadmium red, day {self.round}")
        self.kept_notes.append(words)
        known = set(client_list())
        self.click("notepad", NOTES["Pin"])
        self.poll(lambda: any(f'"stikka-' in xprop(w, "WM_WINDOW_ROLE") for w in set(client_list()) - known),
             what="the pinned note on screen")
        self.click("notepad", NOTES["Back"])

    def type_pinned_then_throw(self):
        """A note pinned, words typed into its pinned note until notes.json holds them, then the
        note thrown away in the notes window: gone from the file, its pinned note closed, and (as
        every step checks) never back, at the next start either."""
        words = self.new_note(f"Errands, day {self.round}")
        known = set(client_list())
        self.click("notepad", NOTES["Pin"])
        pinned = self.poll(lambda: next((w for w in set(client_list()) - known if '"stikka-' in xprop(w, "WM_WINDOW_ROLE")), None),
                           what="the pinned note on screen")
        click_at(*at(self.settled_rect(pinned, "the pinned note"), PINNED_TEXT), env=self.program.env)
        self.poll(lambda: active_window() == pinned, what="the pinned note with the keyboard focus")
        xdotool("type", "--delay", 30, "milk and eggs")

        # Its first keys may reach the page before the click that puts the caret in the text
        # (the day cannot ask the page where the caret is): the end of them counts.
        def body():
            return next((n.get("body") for n in self.read("notes.json")["notes"] if n.get("title") == words), None) or ""
        self.poll(lambda: body().endswith("and eggs"), what="the pinned note's typing saved")
        known = set(self.dialogs())
        self.click("notepad", NOTES["Delete"])
        self.answer(self.dialog(known=known), "alt+o")
        self.thrown.append(words)
        self.poll(lambda: words not in [x.get("title") for x in self.read("notes.json")["notes"]],
                  what=f"the note {words!r} thrown away")
        self.poll(lambda: pinned not in client_list(), what="its pinned note closed")

    def throw_note(self):
        """A note written, its bin pressed: the box waits while the user pauses, then opens the
        dock's menu and puts it away, then answers OK."""
        words = self.new_note(f"Scrap {len(self.thrown) + 1}")
        known = set(self.dialogs())
        self.click("notepad", NOTES["Delete"])
        box = self.dialog(known=known)
        self.stays(lambda: box in client_list(), PAUSE_S, "the delete box")
        self.menu_used_and_dismissed()
        self.answer(box, "alt+o")
        self.thrown.append(words)
        self.poll(lambda: words not in [x.get("title") for x in self.read("notes.json")["notes"]],
             what=f"the note {words!r} thrown away")

    def drawer(self):
        thumbs = self.program.cache("cajon", "thumbs")
        shutil.rmtree(thumbs, ignore_errors=True)  # made again: the previews asked for anew
        self.dock("drawer")
        self.window("cajon")
        self.poll(lambda: os.path.isdir(thumbs) and
             len([f for f in os.listdir(thumbs) if f.endswith(".png")]) >= len(PICTURES), 60,
             what="a preview of each picture")
        self.dock("drawer")
        self.gone("cajon")

    def close_notes(self):
        self.dock("notes")
        self.gone("notepad")

    def pick(self):
        if self.round:
            self.paint(paint_of(self.round))
        self.dock("palette")
        self.window("palette")
        self.click("palette", PALETTE["Pick colours"])
        x, y, w, h = window_rect(self.canvas)
        colour = "#" + paint_of(self.round)
        clicked = [0.0]

        def picked():
            if colour in self.picked_colours():
                return True
            # The magnifier's overlay comes up a moment after the press on the tool; a click on
            # the canvas before it reaches the canvas itself and picks nothing, so it is made
            # again until the colour comes.
            if time.monotonic() - clicked[0] >= 3.0:
                move_pointer(x + w // 2 + 3, y + h // 2 + 3)
                click_at(x + w // 2, y + h // 2, env=self.program.env)
                clicked[0] = time.monotonic()
            return False
        self.poll(picked, 30, interval=0.25, what="the canvas's colour in the palette")
        self.picked.append(colour)
        self.click("palette", PALETTE["Pick colours"])  # the picker put away
        self.dock("palette")
        self.gone("palette")

    def picked_colours(self):
        palettes = self.read("palettes.json") or {"palettes": []}
        return [c.upper() for p in palettes.get("palettes", []) for c in p.get("colors", [])]

    def remove_slider(self):
        self.dock("slider", 3)
        self.click("contextmenu", MENU["Delete"])
        self.buttons = [b["action"] for b in BUTTONS]
        self.poll(lambda: [b.get("action") for b in (self.read("config.json") or {}).get("buttons", [])] == self.buttons,
             what="the slider gone from config.json")
        self.poll(lambda: window_rect(self.window("main"))[2:] == DOCK_SIZE, what="the dock back at its size")

    def volume(self):
        level = self.sound.level
        rect = self.settled_rect(self.window("main"), "the dock")
        left, width, row = VOLUME
        point = lambda f: at(rect, (left + RANGE_THUMB // 2 + round((width - RANGE_THUMB) * f), row))  # noqa: E731
        # A click on the range's track takes the thumb there; then the thumb dragged.
        click_at(*point(0.8), env=self.program.env)
        self.poll(lambda: abs(level() - 80) <= 8, what="the sound server's level near 80 %")
        (sx, sy), (ex, _) = point(0.8), point(0.25)
        press_at(sx, sy, env=self.program.env)
        for i in range(1, 13):
            time.sleep(0.06)
            move_pointer(sx + (ex - sx) * i // 12, sy)
        release_button()
        self.poll(lambda: abs(level() - 25) <= 8, what="the sound server's level near 25 %")

    def quit(self):
        """Exit in the settings window: every window writes what it holds, the program ends 0."""
        if self.companion:
            self.window("companion")
        self.open_settings()
        self.click("configurator", SETTINGS["Exit"])
        code = self.program.wait(30)
        if code != 0:
            raise self.failed(f"Exit ended the program with {self.program.ended() or 'nothing: it still runs'}")
        self.program.stop()


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("program")
    parser.add_argument("--seconds", type=float, default=0, help="the day's length (one round at least)")
    parser.add_argument("--folder", help="where the day keeps its files (default: a new temporary folder)")
    args = parser.parse_args(argv)
    folder = args.folder or tempfile.mkdtemp(prefix="mirvane-day-")
    day = Day(os.path.abspath(args.program), folder, os.environ.get("MIRVANE_OBSERVER"))
    try:
        day.run(args.seconds)
    except DayFailed as e:
        print(f"day: {e}", file=sys.stderr)
        return 1
    finally:
        if not args.folder:
            shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
