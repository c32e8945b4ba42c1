"""Real clicks through the shared pointer path, in the real program: a probe page in the drawer's
window notes every press, click and double click with the web engine's count (`detail`), so a
press that merged with the one before shows as 2."""

import os
import shutil
import subprocess
import sys

from mirvane_e2e import (
    DoubleClick, ProgramTestCase, click_at, double_click_at, double_click_settings, poll, press_at,
    probe_install, real_click, release_button, settled_point, xdotool,
)

PAD = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pad.html")
DRAWER = {"label": "cajon", "url": "index.html?window=cajon", "title": "pad", "width": 500,
          "height": 240, "x": 200, "y": 200, "decorations": False, "transparent": True,
          "alwaysOnTop": True, "skipTaskbar": True, "focusable": True, "resizable": False,
          "shadow": False, "dragDropEnabled": False, "visible": False}


def click_elsewhere(x, y):
    """A click at (x, y) from another process of the session."""
    subprocess.run([sys.executable, "-c", "import sys, mirvane_e2e as m; m.click_at(*map(int, sys.argv[1:]))",
                    str(x), str(y)], check=True, timeout=60)


class _Pad(ProgramTestCase):
    @classmethod
    def setUpClass(cls):
        cls.prog, cls.binary = probe_install({"cajon": PAD})
        super().setUpClass()
        cls.app.create_window("main", DRAWER)
        poll(lambda: cls.app.invoke("main", "plugin:window|is_visible", {"label": "cajon"}).get("ok"),
             what="the pad shown")

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        shutil.rmtree(cls.prog, ignore_errors=True)

    def setUp(self):
        self.x, self.y = settled_point(self.app, "cajon", "#pad", in_page=True)
        self.app.run_in_page("cajon", "window.__seen = []")

    def seen(self, presses):
        """What the page saw of `presses` presses, once each has had its click."""
        return poll(lambda: (lambda s: s if sum(e[0] == "click" for e in s) >= presses else None)(
            self.app.run_in_page("cajon", "return window.__seen")), what=f"{presses} clicks on the pad")

    def assertSingleClicks(self, presses):
        seen = self.seen(presses)
        self.assertEqual(seen, [["mousedown", 1, 0], ["click", 1, 0]] * presses)


class Defaults(_Pad):
    def test_a_presses_in_quick_succession_near_one_point_stay_single_clicks(self):
        app = self.app
        here = lambda: (self.x, self.y)  # noqa: E731
        near = lambda: (self.x + 3, self.y - 2)  # noqa: E731
        ways = {
            "click_at": lambda at: click_at(*at),
            "real_click": lambda at: real_click(app, "cajon", "#pad", in_page=True),
            "an xdotool chain": lambda at: xdotool("mousemove", *at, "click", 1),
            "a drag's press": lambda at: (press_at(*at), release_button()),
            "another process": lambda at: click_elsewhere(*at),
        }
        for first, second, at in (("click_at", "click_at", near), ("real_click", "real_click", here),
                                  ("an xdotool chain", "click_at", near), ("click_at", "an xdotool chain", here),
                                  ("click_at", "a drag's press", near), ("another process", "click_at", here),
                                  ("click_at", "another process", near)):
            with self.subTest(first=first, second=second):
                self.setUp()
                ways[first]((self.x, self.y))
                ways[second](at())
                self.assertSingleClicks(2)

    def test_b_a_double_click_on_purpose_is_one_and_the_click_after_it_no_triple(self):
        double_click_at(self.x, self.y)
        click_at(self.x, self.y)
        self.assertEqual(self.seen(3), [["mousedown", 1, 0], ["click", 1, 0], ["mousedown", 2, 0], ["click", 2, 0],
                                        ["dblclick", 2, 0], ["mousedown", 1, 0], ["click", 1, 0]])


class SlowerDesktop(_Pad):
    """A desktop whose GTK settings ask for a longer time and a wider distance than GTK's own
    defaults: the pointer path reads them as the program does."""

    @classmethod
    def prepare(cls, app):
        folder = os.path.join(app.home, "config", "gtk-3.0")
        os.makedirs(folder)
        with open(os.path.join(folder, "settings.ini"), "w") as f:
            f.write("[Settings]\ngtk-double-click-time = 1200\ngtk-double-click-distance = 12\n")

    def test_the_rule_is_the_one_the_programs_gtk_reads(self):
        self.assertEqual(double_click_settings(self.app._env), DoubleClick(1.2, 12))
        # 0.45 s apart and 10 px away would be one double click here, though not under the
        # defaults (400 ms, 5 px).
        click_at(self.x, self.y)
        click_at(self.x + 10, self.y)
        self.assertSingleClicks(2)
