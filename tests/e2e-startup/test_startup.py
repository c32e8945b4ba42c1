"""The dock's start-up frame in the real program. Each test starts the program under the start-up
probe (tests/harness/startup_probe.cpp), which reads the window's pixels back from the root from
the map on; the program's start-up trace (test builds) says when the picture was drawn and when
the live view took over. The tests run in name order: the first run leaves the picture the
others start with.
"""

import json
import os
import shutil
import subprocess
import tempfile
import time
import unittest

from mirvane_e2e import default_binary, poll, window_with_role, xprop, xwininfo


def button(i, type_, action, label, **extra):
    return dict({"id": i, "type": type_, "action": action, "label": label, "emoji": "⭐"}, **extra)


SETTINGS = {"version": 1, "theme": "dark", "language": "en", "isFirstRun": False,
            "configured": True, "opacity": 0.85, "size": 1, "showNames": True,
            "textSize": "medium", "orderMode": "ctrlDrag", "checkUpdates": False,
            "position": {"x": 300, "y": 200},
            "buttons": [button(1, "keyboard", "key:b", "Brush", innerText="b"),
                        button(2, "keyboard", "mix:ctrl + z", "Undo", color="#3b82f6"),
                        button(3, "extras", "separator", "|"),
                        button(4, "system", "notepad", "Notes")]}


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    parts = data.split(b"\n", 3)
    width, height = map(int, parts[1].split())
    return width, height, parts[3]


def agreement(a, b):
    """The share of pixels of two captures of one size that are the same (within 8 per channel)."""
    (wa, ha, pa), (wb, hb, pb) = read_ppm(a), read_ppm(b)
    if (wa, ha) != (wb, hb):
        return 0.0
    same = sum(1 for i in range(0, len(pa), 3)
               if max(abs(pa[i + k] - pb[i + k]) for k in range(3)) <= 8)
    return same / (wa * ha)


def lit(path):
    """The share of pixels that are not black."""
    w, h, p = read_ppm(path)
    return sum(1 for i in range(0, len(p), 3) if p[i] or p[i + 1] or p[i + 2]) / (w * h)


class Run:
    """One start of the program under the probe, with the first frames after the map saved."""

    def __init__(self, home, frames=3):
        self.home = home
        self.started = time.time()
        self.dir = tempfile.mkdtemp(dir=home)
        self.log = os.path.join(self.dir, "program.log")
        env = dict(os.environ, MIRVANE_TRACE_STARTUP="1")
        for var, sub in (("XDG_DATA_HOME", "data"), ("XDG_CACHE_HOME", "cache"),
                         ("XDG_CONFIG_HOME", "config")):
            env[var] = os.path.join(home, sub)
        self.probe = subprocess.Popen(
            [os.environ["MIRVANE_STARTUP_PROBE"], "--frames", str(frames), self.dir,
             "--log", self.log, "--", default_binary()],
            env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.lines = []
        while not any(l.startswith("content") for l in self.lines) or \
                sum(l.startswith("frame") for l in self.lines) < frames:
            line = self.probe.stdout.readline()
            if not line:
                raise AssertionError(f"the probe ended: {self.lines}\n{self.program_log()}")
            self.lines.append(line.strip())
        self.frames = [l.split()[3] for l in self.lines if l.startswith("frame")]

    def program_log(self):
        with open(self.log, errors="replace") as f:
            return f.read()

    def trace_order(self):
        return [l.split()[1] for l in self.program_log().splitlines() if l.startswith("mirvane-trace ")]

    def traced(self, what):
        return any(l.startswith(f"mirvane-trace {what} main ") for l in self.program_log().splitlines())

    def capture(self, name):
        path = os.path.join(self.dir, name)
        self.probe.stdin.write(f"capture {path}\n")
        self.probe.stdin.flush()
        reply = self.probe.stdout.readline().split()
        assert reply[:2] == ["captured", path], reply
        return path

    def stop(self):
        self.probe.stdin.close()
        self.probe.wait(20)


class StartupFrame(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.home = tempfile.mkdtemp(prefix="mirvane-e2e-startup-")
        folder = os.path.join(cls.home, "data", "com.mirvane.app")
        os.makedirs(folder)
        cls.config_path = os.path.join(folder, "config.json")
        cls.write_settings(SETTINGS)
        cls.frame_path = os.path.join(cls.home, "cache", "com.mirvane.app", "startup", "main.png")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.home, ignore_errors=True)

    @classmethod
    def write_settings(cls, settings):
        with open(cls.config_path, "w") as f:
            json.dump(settings, f)

    def run_until_live(self, run):
        poll(lambda: run.traced("painted"), what="the page painted")
        poll(lambda: self.frame_stored_after(run), what="the settled dock's picture stored")

    def frame_stored_after(self, run):
        return os.path.exists(self.frame_path) and \
            os.path.getmtime(self.frame_path) >= run.started

    def test_a_a_first_run_starts_without_a_picture_and_leaves_one(self):
        run = Run(self.home)
        try:
            self.assertFalse(run.traced("frame"))
            self.assertLess(lit(run.frames[0]), 0.005, "nothing is drawn at the map on a first run")
            self.run_until_live(run)
            self.__class__.settled = run.capture("settled.ppm")
            self.assertGreater(lit(self.settled), 0.2)
        finally:
            run.stop()
        with open(self.frame_path, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")

    def test_b_a_second_start_shows_the_settled_dock_from_the_map_on(self):
        run = Run(self.home)
        try:
            # The picture is the window's background from the map on; GTK draws it too a moment
            # later.
            poll(lambda: run.traced("frame"), what="the picture drawn")
            # The very first poll that sees the window viewable already shows the dock.
            for frame in run.frames:
                self.assertGreater(agreement(frame, self.settled), 0.97,
                                   f"{frame}\n{run.lines}\n{run.program_log()}")
            self.assertEqual(run.lines[0].split()[1], next(l.split()[1] for l in run.lines
                                                            if l.startswith("content")))
            # The window on screen before the web engine was loaded is the dock's, made by its
            # rules: above the others, no taskbar entry, no frame, see-through, its class.
            wid = poll(lambda: window_with_role("main"), what="main's X window")
            state = xprop(wid, "_NET_WM_STATE")
            self.assertIn("_NET_WM_STATE_ABOVE", state)
            self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", state)
            hints = xprop(wid, "_MOTIF_WM_HINTS").split("=", 1)[1].split(",")
            self.assertTrue(int(hints[0], 16) & 2)
            self.assertEqual(int(hints[2], 16), 0)
            self.assertEqual(xwininfo(wid)["Depth"], "32")
            self.assertIn('"Mirvane"', xprop(wid, "WM_CLASS"))
            poll(lambda: run.traced("live"), what="the live view taking over")
            # The picture was drawn before the shell and its web engine were loaded at all.
            order = run.trace_order()
            self.assertLess(order.index("frame"), order.index("shell-run"), order)
            self.assertGreater(agreement(run.capture("live.ppm"), self.settled), 0.97)
            # The live view went into that same window.
            self.assertEqual(window_with_role("main"), wid)
        finally:
            run.stop()

    def test_c_changed_settings_skip_the_picture(self):
        self.write_settings(dict(SETTINGS, theme="light"))
        run = Run(self.home)
        try:
            self.assertFalse(run.traced("frame"))
            self.assertIn("startup frame: not shown: the settings changed", run.program_log())
            self.assertLess(lit(run.frames[0]), 0.005)
            # The new look is kept for the next start.
            self.run_until_live(run)
        finally:
            run.stop()

    def test_d_a_damaged_picture_is_ignored_with_a_line_and_the_dock_starts(self):
        with open(self.frame_path, "rb") as f:
            data = f.read()
        with open(self.frame_path, "wb") as f:
            f.write(data[: len(data) // 2])
        run = Run(self.home)
        try:
            self.assertFalse(run.traced("frame"))
            self.assertIn("startup frame: ignored", run.program_log())
            self.assertIn("the image is truncated", run.program_log())
            self.run_until_live(run)
        finally:
            run.stop()


if __name__ == "__main__":
    unittest.main()
