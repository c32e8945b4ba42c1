"""The dock and its windows on the screens the user has, in the real program: a place saved on a
monitor that is not there, a short screen, a dock wider than its screen, and (on the dummy X
server's outputs) a monitor switched off and a resolution changed while the program runs. Every
control must stay within reach: seen from X, as the user sees it.
"""

import json
import os
import subprocess
import unittest

from mirvane_e2e import (
    ProgramTestCase, data_folder, menu_shown, overlap, poll, real_click, window_rect, xdotool, xwininfo,
)


def button(i, action, label):
    return {"id": i, "type": "system", "action": action, "label": label, "emoji": "⭐"}


SETTINGS = {"version": 1, "theme": "dark", "language": "en", "isFirstRun": False,
            "configured": True, "opacity": 0.85, "size": 1, "showNames": True,
            "textSize": "medium", "orderMode": "ctrlDrag", "checkUpdates": False,
            "buttons": [button(1, "notepad", "Notes"), button(2, "palette", "Palette"),
                        button(3, "clock", "Clock")]}


NOTES = ".tools-row > div:nth-child(1) .dock-btn"


def screen():
    root = xwininfo("-root")
    return int(root["Width"]), int(root["Height"])


def inside(r, area):
    """Whether rectangle r (x, y, w, h) lies wholly inside area."""
    return area[0] <= r[0] and area[1] <= r[1] and r[0] + r[2] <= area[0] + area[2] and r[1] + r[3] <= area[1] + area[3]


class ScreenSession(ProgramTestCase):
    SETTINGS = SETTINGS

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.dock_id = cls.app.x_window("main")
        count = len(cls.SETTINGS["buttons"])
        poll(lambda: cls.app.run("main", "return document.querySelectorAll('.tools-row > div').length") == count,
             what="the dock's buttons")

    def config(self):
        with open(os.path.join(data_folder(self.app), "config.json")) as f:
            return json.load(f)

    def rect(self, label):
        return window_rect(self.app.x_window(label))

    def buttons(self):
        """Each dock button's rectangle on the screen."""
        x, y, _, _ = window_rect(self.dock_id)
        return [(x + round(b[0]), y + round(b[1]), round(b[2]), round(b[3])) for b in self.app.run("main", """
            return [...document.querySelectorAll('.dock-btn')].map((b) => {
              const r = b.getBoundingClientRect(); return [r.x, r.y, r.width, r.height]; })""")]

    def buttons_on(self, area):
        """The dock's buttons, once every one of them lies inside `area` (x, y, w, h)."""
        return poll(lambda: (lambda bs: bs if bs and all(inside(b, area) for b in bs) else None)(self.buttons()),
                    what=f"every dock button inside {area}")


class SmallScreen(ScreenSession):
    """1024x600, the dock saved where a larger screen's corner was."""
    SETTINGS = dict(SETTINGS, position={"x": 1300, "y": 880})

    def test_a_a_dock_saved_off_screen_starts_whole_on_the_screen(self):
        w, h = screen()
        self.assertEqual((w, h), (1024, 600))
        self.buttons_on((0, 0, w, h))
        self.assertEqual(self.config()["position"], {"x": 1300, "y": 880}, "the saved place was kept")


class NotesBesideALowDock(ScreenSession):
    """The notes window (420 x 576 at its least) on a 600 px screen beside a dock low on it: saved
    below the screen's foot, so brought onto it. The dock is placed by its saved place, as the user
    leaves it (a move from outside is taken back at the dock's next fit)."""
    SETTINGS = dict(SETTINGS, position={"x": 100, "y": 880})

    def dock_placed(self, rect, screen_height):
        return rect[1] + rect[3] >= screen_height - 16

    def test_the_notes_window_covers_no_dock_button(self):
        w, h = screen()
        self.buttons_on((0, 0, w, h))
        poll(lambda: self.dock_placed(window_rect(self.dock_id), h), what="the dock at its place")
        real_click(self.app, "main", NOTES)
        poll(lambda: self.app.invoke("main", "plugin:window|is_visible", {"label": "notepad"}).get("ok"),
             what="the notes window shown")
        notes = self.rect("notepad")
        for b in self.buttons():
            self.assertFalse(overlap(notes, b), f"the notes window {notes} covers the button {b}")


class NotesBesideATopDock(NotesBesideALowDock):
    SETTINGS = dict(SETTINGS, position={"x": 100, "y": 4})

    def dock_placed(self, rect, screen_height):
        return rect[1] <= 10


class WideDock(ScreenSession):
    """24 buttons on 1024 px: the bar is cut to the screen and scrolls to every button."""
    SETTINGS = dict(SETTINGS, position={"x": 300, "y": 300},
                    buttons=[button(i, "clock", f"Clock {i}") for i in range(1, 25)])

    def test_a_every_button_can_be_scrolled_into_view(self):
        w, h = screen()
        poll(lambda: (lambda r: r if r[0] + r[2] <= w and r[0] >= -6 else None)(window_rect(self.dock_id)),
             what="the dock no wider than the screen")
        row = "document.querySelector('.tools-row')"
        self.assertTrue(self.app.run("main", f"return {row}.scrollWidth > {row}.clientWidth"), "the row does not scroll")
        self.app.run("main", f"{row}.scrollLeft = 1e6")
        poll(lambda: inside(self.buttons()[-1], (0, 0, w, h)), what="the last button on the screen")


class ChangingMonitors(ScreenSession):
    """Two 1600x1000 outputs side by side; the dock and the palette on the right one."""
    SETTINGS = dict(SETTINGS, position={"x": 2000, "y": 500},
                    paletteVisible=True, palettePosition={"x": 2600, "y": 300})

    @staticmethod
    def xrandr(*args):
        subprocess.run(["xrandr", *args], check=True, timeout=20)
        # The dummy driver's lit outputs count as connected from the next full query on.
        subprocess.run(["xrandr"], check=True, timeout=20, stdout=subprocess.DEVNULL)

    def setUp(self):
        if os.environ.get("MIRVANE_OUTPUTS") != "DUMMY0 DUMMY1":
            self.fail("needs the dummy X server's two outputs (MIRVANE_XSERVER=dummy)")

    def tearDown(self):
        self.xrandr("--fb", "3200x1000", "--output", "DUMMY0", "--mode", "1600x1000", "--pos", "0x0",
                    "--output", "DUMMY1", "--mode", "1600x1000", "--pos", "1600x0")

    def test_a_a_monitor_switched_off_and_back(self):
        poll(lambda: window_rect(self.dock_id)[:2] == (2000, 500), what="the dock at its saved place")
        self.app.wait_for_window("palette")
        poll(lambda: inside(self.rect("palette"), (1600, 0, 1600, 1000)), what="the palette on the right monitor")
        self.xrandr("--output", "DUMMY1", "--off", "--fb", "1600x1000")
        self.buttons_on((0, 0, 1600, 1000))
        poll(lambda: inside(self.rect("palette"), (-6, -6, 1612, 1012)), what="the palette back on the screen")
        self.assertEqual(self.config()["position"], {"x": 2000, "y": 500}, "the saved place was kept")
        # The monitor back: the dock goes back to where the user left it.
        self.xrandr("--fb", "3200x1000", "--output", "DUMMY1", "--mode", "1600x1000", "--pos", "1600x0")
        poll(lambda: window_rect(self.dock_id)[:2] == (2000, 500), what="the dock back at its saved place")

    def test_b_a_smaller_resolution_leaves_the_dock_and_its_menu_in_reach(self):
        self.xrandr("--output", "DUMMY1", "--off", "--output", "DUMMY0", "--mode", "1024x600", "--fb", "1024x600")
        buttons = self.buttons_on((0, 0, 1024, 600))
        # The palette, brought back onto the smaller screen, leaves the dock's buttons free.
        poll(lambda: not any(overlap(self.rect("palette"), b) for b in buttons) and
             inside(self.rect("palette"), (-6, -6, 1036, 612)), what="the palette on the screen, off the dock")
        real_click(self.app, "main", ".clock-btn", button=3)
        poll(lambda: menu_shown(self.app), what="the dock's menu shown")
        menu = self.rect("contextmenu")
        self.assertTrue(inside(menu, (0, 0, 1024, 600)), f"the menu {menu} is off the screen")
        xdotool("key", "Escape")
        poll(lambda: not self.app.invoke("main", "plugin:window|is_visible", {"label": "contextmenu"}).get("ok"),
             what="the menu hidden")


if __name__ == "__main__":
    unittest.main()
