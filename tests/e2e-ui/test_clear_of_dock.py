"""The dock's bar stays clear of the windows placed beside it in the real program: the notes
window opened beside a dock never moved (saved at 0, 0) stays off its bar when the dock gains
buttons, and again after a restart without the start-up picture, when the dock comes up centred
for its new width while the notes window comes back at its saved place.
"""

import os
import time
import unittest

from mirvane_e2e import (
    Mirvane, overlap, poll, read_settings, real_click, window_rect, write_settings,
)


def button(i, type_, action, label):
    return {"id": i, "type": type_, "action": action, "label": label, "emoji": "⭐"}


FEW = [button(1, "system", "notepad", "Notes"), button(2, "keyboard", "key:a", "A"), button(3, "keyboard", "key:b", "B")]
MANY = FEW + [button(i, "keyboard", f"key:{k}", k.upper()) for i, k in enumerate("cdefghij", start=4)]

SETTINGS = {"version": 1, "theme": "dark", "language": "en", "isFirstRun": False, "configured": True,
            "buttons": FEW, "opacity": 0.85, "size": 1, "showNames": True, "textSize": "medium",
            "checkUpdates": False, "position": {"x": 0, "y": 0}}

# The dock's window less its transparent margin: what a click must reach.
MARGIN = 6


def bar(rect):
    x, y, w, h = rect
    return (x + MARGIN, y + MARGIN, w - 2 * MARGIN, h - 2 * MARGIN)


class NotesBesideADockThatGrew(unittest.TestCase):
    def setUp(self):
        self.app = Mirvane()
        write_settings(self.app, SETTINGS)
        self.app.start()
        self.picture = os.path.join(self.app.home, "cache", "com.mirvane.app", "startup", "main.png")

    def tearDown(self):
        self.app.stop()

    def settled_dock(self, count):
        app = self.app
        poll(lambda: app.run("main", "return document.querySelectorAll('.tools-row > div').length") == count,
             what=f"the dock's {count} buttons")
        poll(lambda: os.path.exists(self.picture), what="the dock settled")
        return window_rect(app.x_window("main"))

    def stays_clear(self, what, for_s=2.0):
        """The notes window lies off the dock's bar, and still does `for_s` seconds later (the
        windows' own late steps, a fit or a restored place, have run by then)."""
        app = self.app
        notes, dock = app.x_window("notepad"), app.x_window("main")
        poll(lambda: app.invoke("main", "plugin:window|is_visible", {"label": "notepad"}).get("ok"),
             what="the notes window shown")
        poll(lambda: not overlap(window_rect(notes), bar(window_rect(dock))), what=f"the bar clear {what}")
        end = time.monotonic() + for_s
        while time.monotonic() < end:
            n, d = window_rect(notes), window_rect(dock)
            self.assertFalse(overlap(n, bar(d)), f"the notes window {n} over the dock's bar {bar(d)} {what}")
            time.sleep(0.1)

    def test_the_notes_window_never_covers_the_dock(self):
        app = self.app
        self.settled_dock(len(FEW))
        real_click(app, "main", ".dock-btn", index=0)
        app.wait_for_window("notepad")
        self.stays_clear("once opened beside the dock")
        placed = poll(lambda: (read_settings(app) or {}).get("notepadPosition"), what="the notes window's place saved")

        # The dock gains buttons while the notes window is open beside it.
        os.remove(self.picture)
        self.assertEqual(app.change_settings("main", {"buttons": MANY}), "ok")
        wide = self.settled_dock(len(MANY))
        self.stays_clear(f"after the dock grew to {wide}")

        # A restart with the notes window saved where it was placed beside the smaller dock, and no
        # start-up picture (a change of settings, screen or scale voids it): the dock starts
        # centred for its new width.
        app.end()
        os.remove(self.picture)
        doc = read_settings(app)
        doc.update(notepadVisible=True, notepadPosition=placed)
        write_settings(app, doc)
        app.start()
        app.wait_for_window("main")
        self.settled_dock(len(MANY))
        app.wait_for_window("notepad")
        self.stays_clear("after the restart")


if __name__ == "__main__":
    unittest.main()
