"""The front end's root view, start-up restore and reconciliation in the real program."""

import time
import unittest

from mirvane_e2e import ProgramTestCase, poll, window_rect, write_settings, xwininfo


def settings(**changes):
    # The back end reads missing numbers as 0, so the dock's own numbers are spelled out.
    doc = {"version": 1, "theme": "dark", "language": "en", "isFirstRun": False, "configured": False,
           "opacity": 0.85, "size": 1, "showNames": True, "checkUpdates": True}
    doc.update(changes)
    return doc


def outer(app, label):
    got = app.invoke("main", "plugin:window|outer_position", {"label": label})
    return (got["ok"]["x"], got["ok"]["y"]) if "ok" in got else None


class FirstRun(ProgramTestCase):
    # Named to run first: the tests after it write settings into the same program's folder.
    def test_a_first_run_shows_the_dock_frame_centred(self):
        hint = poll(lambda: self.app.run("main", """
            const g = document.querySelector('main .toolbar-container .ghost-btn');
            const h = document.querySelector('.button-hint-group .hint');
            return g && h ? h.textContent : null"""), what="ghost button and hint")
        self.assertEqual(hint, "Right click to configure")
        root = xwininfo("-root")
        wid = self.app.x_window("main")

        # The dock sizes itself to the bar and keeps its centre there.
        def centred():
            x, y, w, h = window_rect(wid)
            return (w < 400 and abs(x - (int(root["Width"]) - w) // 2) <= 1
                    and abs(y - (int(root["Height"]) - h) // 2) <= 1)
        poll(centred, what="the dock centred at its own size")

    def test_a_hidden_window_answers_the_position_it_will_be_shown_at(self):
        app = self.app
        app.create_window("main", {"label": "orlet", "url": "index.html?window=orlet", "width": 252,
                                   "height": 120, "x": 123, "y": 77, "visible": False,
                                   "decorations": False})
        self.assertEqual(outer(app, "orlet"), (123, 77))
        app.invoke("main", "plugin:window|set_position", {"label": "orlet", "x": 300, "y": 40})
        self.assertEqual(outer(app, "orlet"), (300, 40))
        app.invoke("main", "plugin:window|close", {"label": "orlet"})
        poll(lambda: "orlet" not in app.labels(), what="orlet closed")

    def test_notes_window_follows_config_updated(self):
        app = self.app
        app.create_window("main", {"label": "configurator", "url": "index.html?window=configurator",
                                   "width": 800, "height": 480, "decorations": False})
        self.assertEqual(app.change_settings("configurator", {"notepadVisible": True}), "ok")
        poll(lambda: "notepad" in app.labels(), what="notes window opened by the reconciliation")
        self.assertEqual(app.change_settings("configurator", {"notepadVisible": False}), "ok")
        poll(lambda: "notepad" not in app.labels(), what="notes window closed by the reconciliation")

    def test_theme_change_reaches_the_other_windows(self):
        app = self.app
        if "configurator" not in app.labels():
            app.create_window("main", {"label": "configurator", "url": "index.html?window=configurator",
                                       "width": 800, "height": 480, "decorations": False})
        is_light = "return document.documentElement.classList.contains('light')"
        for theme, light in (("light", True), ("dark", False)):
            self.assertEqual(app.change_settings("configurator", {"theme": theme}), "ok")
            poll(lambda: app.run("main", is_light) is light, what=f"main in the {theme} theme")


class _PaletteRestore(ProgramTestCase):
    """A saved palette that overlaps the dock's saved place. The shell makes the dock's window at
    the manifest's size; the dock fits it to its bar at its saved place, and only then does the
    start-up restore make the palette, there, which goes beside the dock as it is then (as it is
    shown, or by the check 800 ms after it came) and stays."""
    scale = 1
    dock = None  # the dock's saved logical position
    palette = None  # the palette's saved logical position, overlapping the dock

    # The start-up's last step that may move the palette, its check 800 ms after the palette
    # came, has run by then (with room for a slow machine).
    CHECKED_S = 1.2

    @classmethod
    def setUpClass(cls):
        cls.env = {"GDK_SCALE": str(cls.scale)} if cls.scale != 1 else {}
        super().setUpClass()

    @classmethod
    def prepare(cls, app):
        dx, dy = cls.dock
        px, py = cls.palette
        write_settings(app, settings(position={"x": dx, "y": dy}, paletteVisible=True,
                                     palettePosition={"x": px, "y": py}))

    def expected(self, dock_width):
        raise NotImplementedError

    def test_an_overlapping_palette_is_moved_beside_the_dock(self):
        app, s = self.app, self.scale
        self.assertEqual(app.invoke("main", "plugin:window|scale_factor"), {"ok": s})
        poll(lambda: "palette" in app.labels(), what="palette created at start-up")
        came = time.monotonic()
        # Made after the dock reached its saved place at its own size: nothing placed it beside
        # the window the dock had before its fit (at the bottom, that one lay 30 px higher).
        dx, dy = self.dock
        self.assertEqual(outer(app, "main"), (dx * s, dy * s))

        def placed():
            dock_width = app.invoke("main", "plugin:window|inner_size")["ok"]["width"] / s
            ex, ey = self.expected(dock_width)
            return (ex, ey) if outer(app, "palette") == (ex * s, ey * s) else None

        def where():
            return (f"palette at {outer(app, 'palette')}, dock at {outer(app, 'main')}, "
                    f"{app.invoke('main', 'plugin:window|inner_size')}")
        try:
            ex, ey = poll(placed, what="palette beside the dock")
        except TimeoutError as e:
            raise AssertionError(f"{e}; {where()}") from None
        while time.monotonic() < came + self.CHECKED_S:
            self.assertEqual(placed(), (ex, ey), f"the palette moved on: {where()}")
            time.sleep(0.1)
        wid = app.x_window("palette")  # shown by its view after the hosts' delay
        at = (ex * s, max(ey * s, 0))
        poll(lambda: window_rect(wid)[:2] == at, what=f"the palette's X window at {at}")
        # Only the width is the record's: the palette host fits its height to its page.
        self.assertEqual(window_rect(wid)[2], 544 * s)


class PaletteRestore(_PaletteRestore):
    # 1920 x 1080: a dock near the bottom lies in the lower half, so the palette goes above it,
    # left-aligned, 4 px away: y = 900 - 504 - 4, whatever the dock's own size.
    dock = (100, 900)
    palette = (150, 850)

    def expected(self, dock_width):
        return (100, 392)


class PaletteRestoreAtScale2(_PaletteRestore):
    # GDK_SCALE=2 makes the screen 960 x 540 logical: too short for the palette below or above
    # the dock without overlapping it, so it goes 4 px to the dock's right, its top clamped to
    # 540 - 504 - 10 = 26.
    scale = 2
    dock = (100, 50)
    palette = (50, 10)

    def expected(self, dock_width):
        return (round(100 + dock_width + 4), 26)


del _PaletteRestore

if __name__ == "__main__":
    unittest.main()
