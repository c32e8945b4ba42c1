"""The always-on-top watchdog of the real program, against a window that covers the dock.

Runs inside tests/harness/session.sh (openbox). A plain X client titled "Blocker"
($MIRVANE_OBSERVER) is moved onto a window of ours that lost its ABOVE state and raised over it,
as a user with wmctrl would do it; the watchdog must log the cover with the blocker's pid and title, put the
window back on top and log its recovery. Another one, titled "Canvas", goes fullscreen in front
of the dock as a drawing application does: the dock must come back over it and take real clicks
while the canvas keeps the focus.
"""

import os
import re
import subprocess
import threading
import unittest

from mirvane_e2e import (
    DEFAULT_TIMEOUT, ProgramTestCase, active_window, client_list, data_folder, poll, real_click,
    stacking, transient_for, window_id, window_rect, write_settings, xdotool, xprop,
)

STAMP = re.compile(r"^\[\d+\.\d{3}\] ")
TINY_PNG = ("data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk"
            "YPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==")


def has_above(wid):
    return "_NET_WM_STATE_ABOVE" in xprop(wid, "_NET_WM_STATE")


def wmctrl(*args):
    subprocess.run(["wmctrl", *args], check=True, timeout=10)


class Blocker:
    """A normal window of another process, titled "Blocker" (or `title`); with `focus` it asks
    to be the active window, and `out` is where it writes what reaches it."""

    def __init__(self, title="Blocker", focus=False, out=None):
        args = [os.environ["MIRVANE_OBSERVER"], "--title", title]
        args += ["--focus"] if focus else []
        args += ["--out", out] if out else []
        self.proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.out = out
        if out:
            ready = poll(lambda: next((l.split() for l in self.reports() if l.startswith("ready")),
                                      None), what=f"{title} ready")
        else:
            ready = self.proc.stdout.readline().split()
        assert ready and ready[0] == "ready", ready
        self.wid = window_id(ready[1])
        self.pid = self.proc.pid

    def reports(self):
        with open(self.out, encoding="utf-8") as f:
            return f.read().splitlines()

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(10)


class WatchdogLog:
    """The program's watchdog log, read as the tests need it."""

    def lines(self):
        try:
            with open(self.log_path, encoding="utf-8") as f:
                raw = f.read().splitlines()
        except FileNotFoundError:
            return []
        for line in raw:
            self.assertRegex(line, STAMP)
        return [STAMP.sub("", line) for line in raw]

    def wait_line(self, after, match, timeout=DEFAULT_TIMEOUT):
        """The first line past index `after` for which match(line) holds, and its index."""
        def find():
            for i, line in enumerate(self.lines()[after:], after):
                if match(line):
                    return (i, line)
            return None
        return poll(find, timeout, what="log line")


class WatchdogInTheProgram(WatchdogLog, ProgramTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.main = cls.app.x_window("main")
        cls.log_path = os.path.join(data_folder(cls.app), "topmost-watchdog.log")
        cls.blocker = Blocker()

    @classmethod
    def tearDownClass(cls):
        cls.blocker.close()
        super().tearDownClass()

    def cover(self, wid):
        """Drops ABOVE from `wid`, moves the blocker onto it and raises the blocker over it: a
        window above that covers none of ours is no blocker."""
        wmctrl("-i", "-r", wid, "-b", "remove,above")
        x, y, _, _ = window_rect(wid)
        xdotool("windowmove", "--sync", self.blocker.wid, x, y)
        wmctrl("-i", "-a", self.blocker.wid)

    def sink_main_under_the_blocker(self):
        """Covers `main` until the watchdog has seen it covered (the first attempt can be
        caught between the two wmctrl calls); answers the sunk line and its index."""
        for _ in range(5):
            seen = len(self.lines())
            self.cover(self.main)
            i, line = self.wait_line(seen, lambda l: l.startswith("main: hundida"))
            if "«Blocker»" in line:
                return i, line
            self.wait_line(i, lambda l: l.startswith("main: recuperada"))
            poll(lambda: has_above(self.main), what="main back on top")
        self.fail("the watchdog never saw main under the blocker")

    def test_the_start_line_comes_first(self):
        poll(self.lines, what="the log")
        self.assertRegex(self.lines()[0],
                         r"^=== watchdog v2 iniciado \(pid \d+, 500ms, detección por z-order real\) ===$")

    def test_a_covered_main_is_put_back_on_top(self):
        poll(lambda: has_above(self.main), what="main on top at start")
        i, line = self.sink_main_under_the_blocker()
        self.assertEqual(line, f"main: hundida (bit_topmost=false, tapada por [pid {self.blocker.pid}"
                               " «Blocker»]) → TOPMOST → ok")
        self.wait_line(i, lambda l: l == "main: recuperada tras 1 intento(s)")
        poll(lambda: has_above(self.main), what="main ABOVE again")

    def test_a_window_with_its_dialog_open_is_left_alone(self):
        self.assertEqual(self.app.create_window("main", {
            "label": "palette", "url": "index.html?window=palette", "width": 200, "height": 150,
            "alwaysOnTop": True, "decorations": False}), {"ok": None})
        palette = self.app.x_window("palette")
        poll(lambda: has_above(palette), what="palette on top")

        answer = {}
        call = threading.Thread(target=lambda: answer.update(self.app.invoke(
            "palette", "save_palette_png", {"dataUrl": TINY_PNG, "name": "swatch"})))
        call.start()
        poll(lambda: not has_above(palette), what="palette lowered for its dialog")
        dialog = poll(self.dialog_window, what="the save dialog")
        suspended_from = len(self.lines())

        self.cover(palette)
        # Ticks go on meanwhile: main is covered and recovers while palette stays covered.
        i, _ = self.sink_main_under_the_blocker()
        self.wait_line(i, lambda l: l.startswith("main: recuperada"))
        self.assertFalse(has_above(palette))
        self.assertEqual([l for l in self.lines()[suspended_from:] if l.startswith("palette")], [])

        wmctrl("-i", "-c", dialog)
        call.join(30)
        self.assertEqual(answer, {"ok": False})
        poll(lambda: has_above(palette), what="palette on top once its dialog closed")

    @staticmethod
    def dialog_window():
        return next((w for w in client_list() if "_NET_WM_WINDOW_TYPE_DIALOG" in xprop(w, "_NET_WM_WINDOW_TYPE")),
                    None)


class TheDockOverAFullscreenCanvas(WatchdogLog, ProgramTestCase):
    """A drawing application made fullscreen and focused over the dock, whose one button types
    "b"."""

    @classmethod
    def prepare(cls, app):
        write_settings(app, {
            "version": 1, "theme": "dark", "language": "en", "isFirstRun": False,
            "configured": True, "opacity": 0.85, "size": 1, "showNames": True,
            "textSize": "medium", "orderMode": "ctrlDrag", "checkUpdates": False,
            "position": {"x": 300, "y": 200},
            "buttons": [{"id": 1, "type": "keyboard", "action": "key:b", "label": "B",
                         "emoji": "⭐", "innerText": "b"}]})

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.main = cls.app.x_window("main")
        cls.log_path = os.path.join(data_folder(cls.app), "topmost-watchdog.log")
        try:
            poll(lambda: cls.app.run("main", "return !!document.querySelector('.dock-btn.keyboard')"),
                 what="the dock's key button")
            cls.canvas = Blocker("Canvas", focus=True, out=os.path.join(cls.app.home, "canvas.txt"))
        except BaseException:
            super().tearDownClass()  # a program left running would write into the next class's log
            raise

    @classmethod
    def tearDownClass(cls):
        cls.canvas.close()
        super().tearDownClass()

    def above(self, upper, lower):
        order = stacking()
        return upper in order and lower in order and order.index(upper) > order.index(lower)

    def test_the_dock_comes_back_over_it_and_takes_clicks_while_it_keeps_the_focus(self):
        canvas = self.canvas.wid
        seen = len(self.lines())
        wmctrl("-i", "-r", canvas, "-b", "add,fullscreen")
        poll(lambda: "_NET_WM_STATE_FULLSCREEN" in xprop(canvas, "_NET_WM_STATE"),
             what="the canvas fullscreen")
        poll(lambda: active_window() == canvas, what="the canvas focused")
        # The window manager puts the focused fullscreen canvas over the dock; the watchdog's
        # next tick brings the dock back over it, and says so only once it is.
        _, line = self.wait_line(seen, lambda l: l.startswith("main: hundida"))
        self.assertEqual(line, f"main: hundida (bit_topmost=true, tapada por [pid {self.canvas.pid}"
                               " «Canvas»]) → TRANSIENT_FOR (pantalla completa) → ok")
        poll(lambda: self.above(self.main, canvas), what="the dock over the canvas")
        self.assertEqual(active_window(), canvas, "the canvas lost the focus")
        self.assertTrue(has_above(self.main))

        real_click(self.app, "main", ".dock-btn.keyboard")
        poll(lambda: any(l.startswith("key release b ") for l in self.canvas.reports()),
             what="b typed into the canvas")
        poll(lambda: active_window() == canvas, what="the focus back on the canvas")
        self.assertFalse([l for l in self.canvas.reports() if l.startswith("button")],
                         "the click landed on the canvas, not on the dock")
        self.assertTrue(self.above(self.main, canvas))
        self.assertIn("_NET_WM_STATE_FULLSCREEN", xprop(canvas, "_NET_WM_STATE"))

        # Out of fullscreen, the dock is an ordinary always-on-top window again.
        wmctrl("-i", "-r", canvas, "-b", "remove,fullscreen")
        poll(lambda: transient_for(self.main) is None, what="the dock let go of the canvas")
        self.assertTrue(self.above(self.main, canvas))


if __name__ == "__main__":
    unittest.main()
