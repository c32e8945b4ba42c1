"""The palette's colour picker in the real program with real clicks: while it picks, the palette
grows a row under the magnifier's overlay and is moved by its handle, and every part of it goes
on taking its own clicks; nothing but the colours aimed at on the desktop is added."""

import unittest

from mirvane_e2e import (
    ProgramTestCase, click_at, move_pointer, overlap, poll, press_at, read_json, real_click, release_button,
    screen_point, settled_point, window_rect, write_json, xdotool,
)
from hostpages import Painter, click

EIGHT = ["#101010", "#202020", "#303030", "#404040", "#505050", "#606060", "#707070", "#808080"]

# Every press the palette's page and its host's window take, as [x, y] in their own window.
RECORD_PRESSES = """
window.__presses = [];
document.addEventListener('mousedown', (e) => window.__presses.push([e.clientX, e.clientY]), true);
"""


class PickingWhileThePaletteGrowsAndMoves(ProgramTestCase):

    @classmethod
    def prepare(cls, app):
        write_json(app, "config.json", {
            "version": 1, "theme": "dark", "language": "en", "isFirstRun": False, "configured": True,
            "checkUpdates": False, "position": {"x": 300, "y": 900},
            "buttons": [{"id": 1, "type": "system", "action": "palette", "label": "Palette", "emoji": "🎨"}]})
        # A full row: the next colour takes the palette's grid to a second one.
        write_json(app, "palettes.json", {"rev": 1, "active": "p1", "palettes": [{"id": "p1", "name": "E2E", "colors": EIGHT}]})

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.painter = Painter("c83c1e")

    @classmethod
    def tearDownClass(cls):
        cls.painter.close()
        super().tearDownClass()

    def colours(self):
        return self.app.run_in_page("palette", "return [...document.querySelectorAll('.sw')].map((s) => s.title)")

    def stored(self):
        return ((read_json(self.app, "palettes.json") or {}).get("palettes") or [{}])[0].get("colors")

    def rect(self):
        return window_rect(self.app.x_window("palette"))

    def settled_rect(self, what):
        last = [None]

        def settled():
            now = self.rect()
            before, last[0] = last[0], now
            return now if now == before else None
        return poll(settled, interval=0.2, what=what)

    def presses(self, in_page):
        return (self.app.run_in_page if in_page else self.app.run)("palette", "return window.__presses")

    def test_the_grown_and_moved_palette_takes_its_own_clicks(self):
        app = self.app
        poll(lambda: app.run("main", "return document.querySelectorAll('.dock-btn').length") == 1, what="the dock's button")
        real_click(app, "main", ".dock-btn", "🎨")
        app.wait_for_window("palette")
        poll(lambda: app.run_in_page("palette", "return document.documentElement.dataset.loaded === '1'"), what="the palette's page")
        poll(lambda: len(self.colours()) == 8, what="the eight colours")
        x, y, w, h = self.settled_rect("the palette at its height")
        # The painted window stands beside the palette's column, clear of wherever it goes here.
        spot = (x + w + 60, 60) if x + w + 60 + 400 <= 1920 else (x - 460, 60)
        xdotool("windowmove", "--sync", self.painter.window, *spot)
        poll(lambda: not overlap(window_rect(self.painter.window), (x, 0, w, 1080)), what="the painted window beside the palette")

        real_click(app, "palette", ".tool", "🎯", in_page=True)
        poll(lambda: app.run_in_page("palette", "return document.documentElement.dataset.lupa === 'on'"), what="the magnifier on")
        click(*self.painter.centre())
        poll(lambda: self.colours() == EIGHT + ["#C83C1E"], what="the picked colour in the palette")
        gx, gy, gw, grown = self.settled_rect("the palette grown a row")
        self.assertEqual((gx, gy, gw), (x, y, w))
        self.assertGreater(grown, h)

        # The bottom line of the grown part: its hex text, then its move handle.
        app.run_in_page("palette", RECORD_PRESSES)
        app.run("palette", RECORD_PRESSES)
        hx, hy = screen_point(app, "palette", ".hexline", in_page=True)
        self.assertGreater(hy, y + h, "the hex text lies in the part that grew")
        click_at(hx, hy, env=app._env)
        poll(lambda: self.presses(True) or len(self.colours()) != 9, what="the press on the hex text taken")
        self.assertEqual(self.colours(), EIGHT + ["#C83C1E"])  # not the palette's own background
        self.assertTrue(self.presses(True))

        ax, ay = settled_point(app, "palette", ".palette-drag-handle")
        self.assertGreater(ay, y + h, "the move handle lies in the part that grew")
        # Far enough up (or down) that no part of the palette stays where it was.
        dy = -(grown + 40) if y >= grown + 60 else grown + 40
        press_at(ax, ay, env=app._env)
        try:
            poll(lambda: self.presses(False), what="the press on the move handle in the host")
            # The window manager moves the window once it has taken the drag over.
            step = [0]

            def follows():
                step[0] = min(step[0] + 10, abs(dy))
                move_pointer(ax, ay + (step[0] if dy > 0 else -step[0]))
                return self.rect()[1] != y
            poll(follows, interval=0.1, what="the palette following the drag")
            move_pointer(ax, ay + dy)
            poll(lambda: self.rect()[1] == y + dy, what="the palette dragged by its handle")
        finally:
            release_button()
        moved = self.settled_rect("the palette moved")
        self.assertEqual(moved[:2], (x, y + dy))

        # The palette at its new place, wholly outside where it was: its hex text is its own.
        app.run_in_page("palette", "window.__presses = []")
        nx, ny = screen_point(app, "palette", ".hexline", in_page=True)
        self.assertFalse(y <= ny < y + grown)
        click_at(nx, ny, env=app._env)
        poll(lambda: self.presses(True) or len(self.colours()) != 9, what="the press on the moved palette taken")
        self.assertTrue(self.presses(True))

        # Only the colour aimed at on the desktop was added, in the page and in the file.
        self.assertEqual(self.colours(), EIGHT + ["#C83C1E"])
        poll(lambda: self.stored() == EIGHT + ["#C83C1E"], what="the palettes file with the picked colour")
        real_click(app, "palette", ".tool", "🎯", in_page=True)
        poll(lambda: not app.run_in_page("palette", "return !!document.querySelector('.tool.on')"), what="the magnifier off")
        self.assertEqual(self.stored(), EIGHT + ["#C83C1E"])


if __name__ == "__main__":
    unittest.main()
