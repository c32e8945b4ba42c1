"""The settings file written by two windows at once, and by any window while the data folder
refuses writes, in the real program with real clicks and keys: the dock's Show names and the
settings window's update box clicked 20 ms apart are both in config.json, when the program is
ended by SIGTERM right after and when it runs on; a rename on a folder that refuses writes brings
the message box once, and the dock shows what config.json holds, then and after a restart.
"""

import os
import signal
import time
import unittest

from mirvane_e2e import (
    Mirvane, RefusingFolder, click_at, close_message_box, data_folder, message_box, open_dock_menu,
    pick_menu_item, poll, read_settings, real_click, settled_point, write_settings, xdotool,
)

ROUNDS = 3


def button(i, label):
    return {"id": i, "type": "keyboard", "action": f"key:{label.lower()}", "label": label, "emoji": "⌨️"}


SETTINGS = {"version": 1, "theme": "dark", "language": "en", "isFirstRun": False, "configured": True,
            "buttons": [button(1, "A"), button(2, "B"), button(3, "C")], "opacity": 0.85, "size": 1,
            "showNames": True, "textSize": "medium", "orderMode": "ctrlDrag", "checkUpdates": False,
            "position": {"x": 300, "y": 160}}

SHOW_NAMES = ("[...document.querySelectorAll('.menu-item input[type=checkbox]')]"
              ".findIndex((i) => i.parentElement.textContent.includes('📝'))")
UPDATE_BOX = ".update-view label.menu-item input[type=checkbox]"


def started(settings):
    app = Mirvane()
    write_settings(app, settings)
    app.start()
    app.wait_for_window("main")
    poll(lambda: app.run("main", "return document.querySelectorAll('.tools-row .dock-btn').length") == 3,
         what="the dock's three buttons")
    return app


def open_settings_on_extras(app):
    """The settings window, opened from the dock's menu, on its Extras tab."""
    open_dock_menu(app, ".tools-row .dock-btn")
    pick_menu_item(app, "📦")
    app.wait_for_window("configurator")
    poll(lambda: app.run("configurator", "return performance.getEntriesByName('mv-rendered').length > 0"),
         what="the settings window drawn")
    real_click(app, "configurator", ".sidebar button", "Extras")
    poll(lambda: app.run("configurator", f"return !!document.querySelector('{UPDATE_BOX}')"),
         what="the Extras tab")


def both_clicks(app):
    """Show names unticked in the dock's menu, then 20 ms later the update box ticked in the
    settings window, both with real clicks, the points found first; answers once both windows
    show their change."""
    open_dock_menu(app, ".tools-row .dock-btn")
    names = settled_point(app, "contextmenu", ".menu-item input[type=checkbox]", index=app.run("contextmenu", f"return {SHOW_NAMES}"))
    update = settled_point(app, "configurator", UPDATE_BOX)
    shown = app.run("contextmenu", f"return document.querySelectorAll('.menu-item input[type=checkbox]')[{SHOW_NAMES}].checked")
    checked = app.run("configurator", f"return document.querySelector('{UPDATE_BOX}').checked")
    click_at(*names, env=app._env)
    time.sleep(0.02)
    click_at(*update, env=app._env)
    poll(lambda: app.run("main", "return !!document.querySelector('.tools-row .label')") != shown
         and app.run("configurator", f"return document.querySelector('{UPDATE_BOX}').checked") != checked,
         what="both changes on screen")
    return not shown, not checked


class TwoWindowsAtOnce(unittest.TestCase):
    def test_a_both_are_in_the_file_after_sigterm(self):
        for r in range(ROUNDS):
            with self.subTest(round=r):
                app = started(SETTINGS)
                self.addCleanup(app.stop)
                open_settings_on_extras(app)
                names, updates = both_clicks(app)
                app.end(signal.SIGTERM)
                saved = read_settings(app)
                self.assertEqual((saved["showNames"], saved["checkUpdates"]), (names, updates))
                self.assertEqual((names, updates), (False, True))
                app.stop()

    def test_b_both_are_in_the_file_while_the_program_runs_on(self):
        app = started(SETTINGS)
        self.addCleanup(app.stop)
        open_settings_on_extras(app)
        for r in range(8):
            with self.subTest(round=r):
                clicked = time.monotonic()
                want = both_clicks(app)
                got = lambda: (lambda d: (d["showNames"], d["checkUpdates"]))(read_settings(app))  # noqa: E731
                poll(lambda: got() == want, what=f"showNames and checkUpdates {want} in config.json")
                time.sleep(max(0.0, clicked + 2.0 - time.monotonic()))
                self.assertEqual(got(), want, "still both, 2 s on")
                xdotool("key", "Escape")
                poll(lambda: not app.invoke("main", "plugin:window|is_visible", {"label": "contextmenu"}).get("ok"),
                     what="the menu put away")


class RefusedWrites(unittest.TestCase):
    """The data folder refuses every write while the program runs (a disk remounted read-only or
    full): a rename is taken back on the dock and the user is told once."""

    def setUp(self):
        self.app = Mirvane()
        self.addCleanup(self.app.stop)
        self.folder = RefusingFolder(data_folder(self.app))
        self.addCleanup(self.folder.close)
        write_settings(self.app, SETTINGS)
        with open(os.path.join(data_folder(self.app), "config.json"), "rb") as f:
            self.stored = f.read()

    def start(self):
        self.app.start()
        self.app.wait_for_window("main")
        poll(lambda: self.labels() == ["A", "B", "C"], what="the dock's buttons")

    def labels(self):
        return self.app.run("main", "return [...document.querySelectorAll('.tools-row .label')].map((l) => l.textContent)")

    def watch_labels(self):
        """From now on the dock's page notes every name it shows, however briefly."""
        self.app.run("main", """window.__seenLabels = new Set();
            const note = () => document.querySelectorAll('.tools-row .label').forEach((l) => window.__seenLabels.add(l.textContent));
            new MutationObserver(note).observe(document.body, {subtree: true, childList: true, characterData: true});""")

    def seen(self):
        return self.app.run("main", "return [...window.__seenLabels]")

    def program_log(self):
        with open(os.path.join(self.app.home, "webdriver.log"), errors="replace") as f:
            return f.read()

    def rename(self, index, name):
        """A rename of the dock's button through its menu, with real keys."""
        open_dock_menu(self.app, f".tools-row > div:nth-child({index + 1}) .dock-btn")
        pick_menu_item(self.app, "✏️")
        poll(lambda: self.app.run("contextmenu", "return document.activeElement.className") == "rename-input",
             what="the rename field focused")
        xdotool("key", "ctrl+a")
        xdotool("type", name)
        xdotool("key", "Return")

    def test_a_rename_is_taken_back_and_told_once_now_and_after_a_restart(self):
        app = self.app
        self.start()
        self.watch_labels()
        self.folder.refuse()
        self.rename(1, "Brush")
        close_message_box(message_box(app, "main"))
        poll(lambda: "Brush" in self.seen() and self.labels() == ["A", "B", "C"], what="the dock showing the stored name")
        with open(os.path.join(data_folder(app), "config.json"), "rb") as f:
            self.assertEqual(f.read(), self.stored, "config.json byte for byte")
        told = f"config.json: cannot be saved at {os.path.join(data_folder(app), 'config.json')}: "
        self.assertEqual(self.program_log().count(told), 1, self.program_log()[-2000:])

        # The same spell: taken back again, and no second word.
        self.rename(2, "Pen")
        poll(lambda: "Pen" in self.seen() and self.labels() == ["A", "B", "C"], what="the second rename taken back")
        self.assertEqual(self.program_log().count(told), 1)

        app.end(signal.SIGTERM)
        with open(os.path.join(data_folder(app), "config.json"), "rb") as f:
            self.assertEqual(f.read(), self.stored)
        self.start()
        self.assertEqual(self.labels(), ["A", "B", "C"])

        # Writable again: the next rename is kept.
        self.folder.allow()
        self.rename(1, "Brush")
        poll(lambda: [b["label"] for b in read_settings(app)["buttons"]] == ["A", "Brush", "C"],
             what="the rename saved")
        self.assertEqual(self.labels(), ["A", "Brush", "C"])

    def test_b_each_later_spell_of_refused_writes_is_told_once(self):
        # A spell ends once another document's save went through, or when the cause changes; no
        # setting needs saving in between for the next spell to be told.
        app = self.app
        self.start()
        told = f"config.json: cannot be saved at {os.path.join(data_folder(app), 'config.json')}: "

        def spell(n):
            """Two renames taken back: the first told with the box, the second quiet."""
            self.watch_labels()
            self.rename(1, f"Brush {n}")
            close_message_box(message_box(app, "main"))
            self.rename(2, f"Pen {n}")
            poll(lambda: f"Pen {n}" in self.seen() and self.labels() == ["A", "B", "C"],
                 what=f"spell {n}: both renames taken back")
            self.assertEqual(self.program_log().count(told), n, f"spell {n}: {self.program_log()[-2000:]}")

        self.folder.refuse()
        spell(1)
        # Writable again, and a window's palettes saved there; then read-only again.
        self.folder.allow()
        self.assertEqual(app.invoke("main", "save_palettes", {"data": {"rev": 1, "palettes": []}}), {"ok": None})
        self.folder.refuse()
        spell(2)
        # Full: another cause, although nothing was saved since.
        self.folder.allow()
        self.folder.fill()
        spell(3)


if __name__ == "__main__":
    unittest.main(verbosity=2)
