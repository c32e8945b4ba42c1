"""The settings file written by two windows at once, in the real program with real clicks: the
dock's Show names and the settings window's update box clicked 20 ms apart are both in
config.json, when the program is ended by SIGTERM right after and when it runs on.
"""

import signal
import time
import unittest

from mirvane_e2e import (
    Mirvane, click_at, open_dock_menu, pick_menu_item, poll, read_settings, real_click, settled_point,
    write_settings, xdotool,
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


if __name__ == "__main__":
    unittest.main(verbosity=2)
