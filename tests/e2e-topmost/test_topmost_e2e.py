"""The always-on-top watchdog of the real program, against a window that covers the dock.

Runs inside tests/harness/session.sh (openbox). A plain X client titled "Blocker"
($MIRVANE_OBSERVER) is raised over a window of ours that lost its ABOVE state, as a user with
wmctrl would do it; the watchdog must log the cover with the blocker's pid and title, put the
window back on top and log its recovery.
"""

import os
import re
import subprocess
import threading
import unittest

from mirvane_e2e import ProgramTestCase, client_list, poll, xprop

STAMP = re.compile(r"^\[\d+\.\d{3}\] ")
TINY_PNG = ("data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk"
            "YPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==")


def has_above(wid):
    return "_NET_WM_STATE_ABOVE" in xprop(wid, "_NET_WM_STATE")


def wmctrl(*args):
    subprocess.run(["wmctrl", *args], check=True, timeout=10)


class Blocker:
    """A normal window of another process, titled "Blocker"."""

    def __init__(self):
        self.proc = subprocess.Popen([os.environ["MIRVANE_OBSERVER"], "--title", "Blocker"],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        ready = self.proc.stdout.readline().split()
        assert ready and ready[0] == "ready", ready
        self.wid = ready[1]
        self.pid = self.proc.pid

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(10)


class WatchdogInTheProgram(ProgramTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.main = cls.app.x_window("main")
        cls.log_path = os.path.join(cls.app.home, "data", "com.mirvane.app", "topmost-watchdog.log")
        cls.blocker = Blocker()

    @classmethod
    def tearDownClass(cls):
        cls.blocker.close()
        super().tearDownClass()

    def lines(self):
        try:
            with open(self.log_path, encoding="utf-8") as f:
                raw = f.read().splitlines()
        except FileNotFoundError:
            return []
        for line in raw:
            self.assertRegex(line, STAMP)
        return [STAMP.sub("", line) for line in raw]

    def wait_line(self, after, match, timeout=5):
        """The first line past index `after` for which match(line) holds, and its index."""
        def find():
            for i, line in enumerate(self.lines()[after:], after):
                if match(line):
                    return (i, line)
            return None
        return poll(find, timeout, what="log line")

    def cover(self, wid):
        """Drops ABOVE from `wid` and raises the blocker over it."""
        wmctrl("-i", "-r", wid, "-b", "remove,above")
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
            poll(lambda: has_above(self.main), 5, what="main back on top")
        self.fail("the watchdog never saw main under the blocker")

    def test_the_start_line_comes_first(self):
        poll(self.lines, 5, what="the log")
        self.assertRegex(self.lines()[0],
                         r"^=== watchdog v2 iniciado \(pid \d+, 500ms, detección por z-order real\) ===$")

    def test_a_covered_main_is_put_back_on_top(self):
        poll(lambda: has_above(self.main), 5, what="main on top at start")
        i, line = self.sink_main_under_the_blocker()
        self.assertEqual(line, f"main: hundida (bit_topmost=false, tapada por [pid {self.blocker.pid}"
                               " «Blocker»]) → TOPMOST → ok")
        self.wait_line(i, lambda l: l == "main: recuperada tras 1 intento(s)", timeout=3)
        poll(lambda: has_above(self.main), 3, what="main ABOVE again")

    def test_a_window_with_its_dialog_open_is_left_alone(self):
        self.assertEqual(self.app.create_window("main", {
            "label": "palette", "url": "index.html?window=palette", "width": 200, "height": 150,
            "alwaysOnTop": True, "decorations": False}), {"ok": None})
        palette = self.app.x_window("palette")
        poll(lambda: has_above(palette), 5, what="palette on top")

        answer = {}
        call = threading.Thread(target=lambda: answer.update(self.app.invoke(
            "palette", "save_palette_png", {"dataUrl": TINY_PNG, "name": "swatch"})))
        call.start()
        poll(lambda: not has_above(palette), 10, what="palette lowered for its dialog")
        dialog = poll(self.dialog_window, 10, what="the save dialog")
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
        poll(lambda: has_above(palette), 5, what="palette on top once its dialog closed")

    @staticmethod
    def dialog_window():
        return next((w for w in client_list() if "_NET_WM_WINDOW_TYPE_DIALOG" in xprop(w, "_NET_WM_WINDOW_TYPE")),
                    None)


if __name__ == "__main__":
    unittest.main()
