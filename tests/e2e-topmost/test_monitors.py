"""The always-on-top watchdog of the real program with two monitors (the dummy X server's DUMMY0
and DUMMY1 side by side, run by tests/harness/session.sh with MIRVANE_XSERVER=dummy).

The dock stays on DUMMY0. A drawing application ("Canvas", $MIRVANE_OBSERVER) made fullscreen
on DUMMY1 lies above the dock in the stacking order but covers none of it: the watchdog must not
tie the dock to it, so minimizing it, bringing it back and sending it to another desktop leave
the dock mapped, shown and on its own desktop in every sample taken meanwhile. The same canvas
fullscreen on the dock's own monitor does cover it, and there the dock is kept over it and comes
back at once when the canvas is minimized.
"""

import ctypes
import os
import threading
import time
import unittest

from mirvane_e2e import (
    ProgramTestCase, active_window, data_folder, poll, transient_for, window_rect, write_settings,
    xdotool, xprop,
)
from test_topmost_e2e import Blocker, WatchdogLog, wmctrl

SAMPLE_S = 0.05
OTHER_DESKTOP = 1  # the second one; the dock is on the first, or on all of them
# Longer than one check of the watchdog (500 ms), so that a check comes between two steps.
CHECK_S = 0.7


class WindowSampler:
    """Samples a window's map state, _NET_WM_STATE_HIDDEN and _NET_WM_DESKTOP every SAMPLE_S on
    an X connection of its own, from a thread, until stop(); `samples` holds (viewable, hidden,
    desktop) tuples."""

    class Attributes(ctypes.Structure):
        _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                    ("height", ctypes.c_int), ("border_width", ctypes.c_int),
                    ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                    ("root", ctypes.c_ulong), ("class_", ctypes.c_int),
                    ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                    ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                    ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                    ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                    ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                    ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                    ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]

    IS_VIEWABLE = 2

    def __init__(self, wid):
        x = ctypes.CDLL("libX11.so.6")
        dpy, win, atom = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong
        x.XOpenDisplay.restype, x.XOpenDisplay.argtypes = dpy, [ctypes.c_char_p]
        x.XInternAtom.restype, x.XInternAtom.argtypes = atom, [dpy, ctypes.c_char_p, ctypes.c_int]
        x.XGetWindowAttributes.argtypes = [dpy, win, ctypes.POINTER(self.Attributes)]
        x.XGetWindowProperty.argtypes = [
            dpy, win, atom, ctypes.c_long, ctypes.c_long, ctypes.c_int, atom,
            ctypes.POINTER(atom), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XCloseDisplay.argtypes = [dpy]
        self._x = x
        self._dpy = x.XOpenDisplay(None)
        if not self._dpy:
            raise RuntimeError("the sampler cannot open the display")
        self._win = int(wid, 16)
        self._state = x.XInternAtom(self._dpy, b"_NET_WM_STATE", 0)
        self._hidden = x.XInternAtom(self._dpy, b"_NET_WM_STATE_HIDDEN", 0)
        self._desktop = x.XInternAtom(self._dpy, b"_NET_WM_DESKTOP", 0)
        self.samples = []
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _longs(self, prop):
        kind, fmt = ctypes.c_ulong(), ctypes.c_int()
        n, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        self._x.XGetWindowProperty(self._dpy, self._win, prop, 0, 64, 0, 0, ctypes.byref(kind),
                                   ctypes.byref(fmt), ctypes.byref(n), ctypes.byref(after),
                                   ctypes.byref(data))
        if not data.value:
            return []
        values = list((ctypes.c_ulong * n.value).from_address(data.value)) if fmt.value == 32 else []
        self._x.XFree(data)
        return values

    def _run(self):
        while not self._stop.is_set():
            attrs = self.Attributes()
            self._x.XGetWindowAttributes(self._dpy, self._win, ctypes.byref(attrs))
            desktop = self._longs(self._desktop)
            self.samples.append((attrs.map_state == self.IS_VIEWABLE,
                                 self._hidden in self._longs(self._state),
                                 desktop[0] if desktop else None))
            self._stop.wait(SAMPLE_S)

    def stop(self):
        self._stop.set()
        self._thread.join(10)
        self._x.XCloseDisplay(self._dpy)
        return self.samples


def desktop_of(wid):
    out = xprop(wid, "_NET_WM_DESKTOP")
    return int(out.split("=", 1)[1]) if "=" in out else None


def hidden(wid):
    return "_NET_WM_STATE_HIDDEN" in xprop(wid, "_NET_WM_STATE")


def fullscreen(wid):
    return "_NET_WM_STATE_FULLSCREEN" in xprop(wid, "_NET_WM_STATE")


class TheDockBesideAFullscreenCanvas(WatchdogLog, ProgramTestCase):
    SETTINGS = {
        "version": 1, "theme": "dark", "language": "en", "isFirstRun": False,
        "configured": True, "opacity": 0.85, "size": 1, "showNames": True,
        "textSize": "medium", "orderMode": "ctrlDrag", "checkUpdates": False,
        "position": {"x": 300, "y": 200},
        "buttons": [{"id": 1, "type": "keyboard", "action": "key:b", "label": "B",
                     "emoji": "⭐", "innerText": "b"}]}

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.main = cls.app.x_window("main")
        cls.log_path = os.path.join(data_folder(cls.app), "topmost-watchdog.log")
        poll(lambda: cls.app.run("main", "return !!document.querySelector('.dock-btn.keyboard')"),
             what="the dock's key button")
        poll(lambda: window_rect(cls.main)[:2] == (300, 200), what="the dock at its place")
        cls.desktop = desktop_of(cls.main)

    def setUp(self):
        self.canvas = None
        self.others = []

    def tearDown(self):
        for window in [self.canvas, *self.others]:
            if window:
                window.close()
        if self.canvas:
            poll(lambda: transient_for(self.main) is None, what="the dock let go of the canvas")

    def report_file(self, name):
        """A file of this test's own for what a window of `name` reports."""
        return os.path.join(self.app.home, f"{name}-{self._testMethodName}.txt")

    def canvas_fullscreen_at(self, x, y, focus=True):
        """The canvas, moved to (x, y) and made fullscreen on the monitor there; focused."""
        self.canvas = Blocker("Canvas", focus=focus, out=self.report_file("canvas"))
        canvas = self.canvas.wid
        xdotool("windowmove", "--sync", canvas, x, y)
        wmctrl("-i", "-r", canvas, "-b", "add,fullscreen")
        monitor = (1600 if x >= 1600 else 0, 0, 1600, 1000)
        poll(lambda: fullscreen(canvas) and window_rect(canvas) == monitor,
             what=f"the canvas fullscreen on {monitor}")
        return canvas

    def minimize_and_restore(self, canvas, focus):
        xdotool("windowminimize", "--sync", canvas)
        poll(lambda: hidden(canvas), what="the canvas minimized")
        time.sleep(CHECK_S)
        wmctrl("-i", "-a", canvas)
        poll(lambda: not hidden(canvas) and fullscreen(canvas), what="the canvas back")
        if focus:
            wmctrl("-i", "-a", focus)
            poll(lambda: active_window() == focus, what="the focus back where it was")
        time.sleep(CHECK_S)

    def assert_the_dock_untouched_while(self, steps):
        seen = len(self.lines())
        sampler = WindowSampler(self.main)
        try:
            steps()
        finally:
            samples = sampler.stop()
        self.assertGreater(len(samples), 50)
        wrong = [s for s in samples if s != (True, False, self.desktop)]
        self.assertEqual(wrong, [], f"{len(wrong)} of {len(samples)} samples of the dock "
                                    "(viewable, hidden, desktop) were not (True, False, "
                                    f"{self.desktop})")
        self.assertIsNone(transient_for(self.main))
        self.assertEqual([l for l in self.lines()[seen:] if "Canvas" in l], [],
                         "the log names a window that covers nothing of the dock")

    def test_a_focused_canvas_on_the_other_monitor_takes_nothing_of_the_dock_along(self):
        canvas = self.canvas_fullscreen_at(1800, 200)
        poll(lambda: active_window() == canvas, what="the canvas focused")

        def steps():
            time.sleep(CHECK_S)
            for _ in range(7):
                self.minimize_and_restore(canvas, focus=canvas)
            wmctrl("-i", "-r", canvas, "-t", str(OTHER_DESKTOP))
            poll(lambda: desktop_of(canvas) == OTHER_DESKTOP, what="the canvas on desktop 2")
            time.sleep(CHECK_S)
        self.assert_the_dock_untouched_while(steps)

    def test_nor_does_it_with_a_window_on_the_docks_monitor_focused(self):
        canvas = self.canvas_fullscreen_at(1800, 200, focus=False)
        editor = Blocker("Editor", focus=True, out=self.report_file("editor"))
        self.others.append(editor)
        xdotool("windowmove", "--sync", editor.wid, 900, 500)
        wmctrl("-i", "-a", editor.wid)
        poll(lambda: active_window() == editor.wid, what="the editor focused")

        def steps():
            time.sleep(CHECK_S)
            for _ in range(3):
                self.minimize_and_restore(canvas, focus=editor.wid)
            wmctrl("-i", "-r", canvas, "-t", str(OTHER_DESKTOP))
            poll(lambda: desktop_of(canvas) == OTHER_DESKTOP, what="the canvas on desktop 2")
            time.sleep(CHECK_S)
        self.assert_the_dock_untouched_while(steps)

    def test_on_the_docks_own_monitor_the_dock_is_kept_over_it_and_comes_back(self):
        seen = len(self.lines())
        canvas = self.canvas_fullscreen_at(200, 100)
        poll(lambda: active_window() == canvas, what="the canvas focused")
        _, line = self.wait_line(seen, lambda l: l.startswith("main: hundida"))
        self.assertEqual(line, f"main: hundida (bit_topmost=true, tapada por [pid {self.canvas.pid}"
                               " «Canvas»]) → TRANSIENT_FOR (pantalla completa) → ok")
        poll(lambda: transient_for(self.main) == canvas, what="the dock kept over the canvas")

        xdotool("windowminimize", "--sync", canvas)
        poll(lambda: hidden(canvas), what="the canvas minimized")
        poll(lambda: transient_for(self.main) is None and not hidden(self.main)
             and desktop_of(self.main) == self.desktop, what="the dock shown again")

        wmctrl("-i", "-a", canvas)
        poll(lambda: transient_for(self.main) == canvas, what="the dock kept over the canvas again")
        wmctrl("-i", "-r", canvas, "-t", str(OTHER_DESKTOP))
        poll(lambda: desktop_of(canvas) == OTHER_DESKTOP, what="the canvas on desktop 2")
        poll(lambda: transient_for(self.main) is None and not hidden(self.main)
             and desktop_of(self.main) == self.desktop, what="the dock back on its desktop")


if __name__ == "__main__":
    unittest.main()
