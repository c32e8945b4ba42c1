"""Right clicks on every kind of window in the real program, with the real pointer: none shows the
web engine's own menu (Back, Reload, Inspect Element, Open Frame in New Window), on the window's
page or on the page in its frame, but a field the user types in shows its editing menu, in the
settings' language, and its items do what they say. And the companion takes the pointer only where
its character is drawn: a right click on the dock under the companion's empty part opens the dock's
own menu, and a press on the character moves its window.
"""

import json
import os
import time
import unittest

from mirvane_e2e import (
    ProgramTestCase, active_window, click_at, clipboard, clipboard_offer, data_folder, edit_menus_shown,
    menu_shown, move_pointer, open_dock_menu, pick_menu_item, poll, popup_windows, press_at, read_json,
    read_settings, real_click, release_button, screen_point, settled_point, stacking, wait_caret, window_rect,
    write_json, write_settings, xdotool, xprop,
)
from window_records import record

BUTTONS = [{"id": i, "type": "keyboard", "action": f"key:{k}", "label": k.upper(), "emoji": "⭐"}
           for i, k in enumerate("abcdef", start=1)]

SETTINGS = {"version": 1, "theme": "dark", "language": "en", "isFirstRun": False, "configured": True,
            "buttons": BUTTONS, "opacity": 0.85, "size": 1, "showNames": True, "textSize": "medium",
            "checkUpdates": False, "position": {"x": 300, "y": 120},
            "notepadVisible": True, "notepadPosition": {"x": 40, "y": 420},
            "paletteVisible": True, "palettePosition": {"x": 520, "y": 420},
            "recolectorVisible": True, "recolectorPosition": {"x": 1120, "y": 420},
            "orletVisible": True, "orletPosition": {"x": 1120, "y": 720},
            "companionVisible": True, "companionPosition": {"x": 1500, "y": 300},
            "companionSize": {"width": 300, "height": 300}}

# Counts the right clicks the page under the pointer was given, whatever it does with them.
_COUNT = """window.__rightClicks = 0;
document.addEventListener('contextmenu', () => window.__rightClicks++, true);"""

# Each window, the element whose middle is right-clicked, and whether it lies in the window's
# frame (the page a host shows) rather than the window's own page.
TARGETS = [
    ("notepad", "body", True),
    ("palette", "body", True),
    ("recolector", "body", True),
    ("orlet", "body", True),
    ("cajon", "body", True),
    ("stikka-shot", ".stik-strip", True),
    ("companion", ".companion-container", False),
]


def menu_windows():
    """The program's pop-up windows but its tooltips: the pointer resting on a named dock button
    brings the engine's tooltip, which is a pop-up window too but no menu."""
    return {w for w in popup_windows() if "_NET_WM_WINDOW_TYPE_TOOLTIP" not in xprop(w, "_NET_WM_WINDOW_TYPE")}


class RightClicks(ProgramTestCase):
    @classmethod
    def prepare(cls, app):
        write_settings(app, SETTINGS)
        write_json(app, "notes.json", {"version": 1, "notes": [{"id": "shot", "title": "Pinned", "body": "text"}]})

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        app = cls.app
        for kind, x, y in (("cajon", 520, 160 + 760), ("stikka", 1550, 640)):
            rec = record(kind, "en")
            rec.pop("center", None)
            rec.update(x=x, y=y)
            assert "ok" in app.create_window("main", rec)
        for label, _, in_page in TARGETS:
            app.wait_for_window(label)
            look = app.run_in_page if in_page else app.run
            poll(lambda: look(label, "return document.readyState === 'complete'"), what=f"{label!r} loaded")

    @staticmethod
    def close_menus():
        # A menu left open takes the pointer and the keys from everything after it.
        if menu_windows():
            xdotool("key", "Escape", check=False)
            poll(lambda: not menu_windows(), what="the engine's menu closed")

    def right_click(self, label, selector, in_page):
        look = self.app.run_in_page if in_page else self.app.run
        look(label, _COUNT)
        x, y = settled_point(self.app, label, selector, in_page=in_page)
        click_at(x, y, button=3, env=self.app._env)
        poll(lambda: look(label, "return window.__rightClicks") >= 1, what=f"the right click in {label!r}")

    def test_a_no_window_shows_the_engines_menu(self):
        for label, selector, in_page in TARGETS:
            with self.subTest(label=label):
                try:
                    self.right_click(label, selector, in_page)
                    with self.assertRaises(TimeoutError, msg=f"the engine's menu over {label!r}"):
                        poll(menu_windows, timeout=1.5, what="a menu window")
                finally:
                    self.close_menus()

    def test_b_the_dock_under_the_companions_empty_part_gets_its_right_click(self):
        app = self.app
        # The companion's top left corner 50 px left of and 60 px above a dock button's middle:
        # the character is drawn in the window's lower middle, so the button lies under the
        # companion's empty part.
        bx, by = screen_point(app, "main", ".dock-btn", index=1)
        app.invoke("main", "plugin:window|set_position", {"label": "companion", "x": bx - 50, "y": by - 60})
        companion = app.x_window("companion")
        poll(lambda: window_rect(companion)[:2] == (bx - 50, by - 60), what="the companion over the dock")
        order = stacking()
        self.assertGreater(order.index(companion), order.index(app.x_window("main")),
                           "the companion lies above the dock")
        click_at(bx, by, button=3, env=app._env)
        poll(lambda: menu_shown(app), what="the dock's own menu")
        self.assertEqual(menu_windows(), set(), "no engine menu")

    def test_c_the_character_drags_its_window(self):
        # Where the character is drawn, the window takes the pointer: a press on it moves the
        # window with the pointer, and the place is saved.
        app = self.app
        companion = app.x_window("companion")
        app.invoke("main", "plugin:window|set_position", {"label": "companion", "x": 1400, "y": 500})
        poll(lambda: window_rect(companion)[:2] == (1400, 500), what="the companion moved away from the dock")
        x, y = settled_point(app, "companion", ".companion-container")
        press_at(x, y, env=app._env)
        for i in range(1, 11):
            move_pointer(x - 20 * i, y - 10 * i)
            time.sleep(0.05)
        release_button()
        poll(lambda: window_rect(companion)[:2] == (1200, 400), what="the companion where the pointer left it")
        saved = lambda: (read_settings(app) or {}).get("companionPosition") or {}
        try:
            poll(lambda: (saved().get("x"), saved().get("y")) == (1200, 400), what="the companion's new place saved")
        except TimeoutError as e:
            raise AssertionError(f"{e}: saved {saved()}") from e

    def set_language(self, language):
        """The settings' language, as the settings window saves it: config.json replaced whole."""
        doc = read_settings(self.app)
        doc["language"] = language
        path = os.path.join(data_folder(self.app), "config.json")
        with open(path + ".new", "w", encoding="utf-8") as f:
            json.dump(doc, f)
        os.replace(path + ".new", path)

    def edit_menu(self, label, selector, in_page=True):
        """A real right click in the field `selector` of window `label`'s page (or the page in its
        frame); answers the items of the editing menu it brought up, once the menu is on screen."""
        app = self.app
        before = len(edit_menus_shown(app, label))
        click_at(*settled_point(app, label, selector, in_page=in_page), button=3, env=app._env)
        poll(lambda: len(edit_menus_shown(app, label)) > before and menu_windows(), what=f"the editing menu in {label!r}")
        return edit_menus_shown(app, label)[-1]

    def field_value(self, label, selector, in_page=True):
        look = self.app.run_in_page if in_page else self.app.run
        return look(label, "return document.querySelector(arguments[0]).value", selector)

    def test_d_a_field_shows_the_editing_items_that_apply_in_the_settings_language(self):
        app = self.app
        self.addCleanup(self.close_menus)

        with self.subTest("a pinned note's text selected, in Japanese: Copy copies it"):
            self.set_language("ja")
            real_click(app, "stikka-shot", ".stik-text", in_page=True)
            wait_caret(app, "stikka-shot", ".stik-text", in_page=True)
            poll(lambda: active_window() == app.x_window("stikka-shot"), what="the pinned note active")
            xdotool("key", "ctrl+a")
            poll(lambda: app.run_in_page("stikka-shot", "const a = document.activeElement; "
                                         "return a.selectionStart === 0 && a.selectionEnd === a.value.length"),
                 what="the text selected")
            self.assertEqual(self.edit_menu("stikka-shot", ".stik-text"),
                             ["切り取り(_T)", "コピー(_C)", "貼り付け(_P)", "すべて選択(_A)"])
            xdotool("key", "c")
            poll(lambda: clipboard("UTF8_STRING") == "text", what="the note's text on the clipboard")
            poll(lambda: not menu_windows(), what="the menu gone")

        with self.subTest("a note's body with its caret, in Spanish: Paste pastes another program's copy"):
            self.set_language("es")
            real_click(app, "notepad", ".note", in_page=True)
            wait_caret(app, "notepad", ".body-field", in_page=True)
            with clipboard_offer("UTF8_STRING", "#3366CC"):
                self.assertEqual(self.edit_menu("notepad", ".body-field"), ["_Pegar", "_Seleccionar todo"])
                xdotool("key", "p")
                poll(lambda: "#3366CC" in self.field_value("notepad", ".body-field"), what="the copy pasted")
            saved = lambda: read_json(app, "notes.json") or {}
            poll(lambda: any("#3366CC" in n.get("body", "") for n in saved().get("notes", [])),
                 what="the pasted text saved with the note")

        with self.subTest("the dock's rename field, in English: Cut cuts and the dock's menu stays"):
            self.set_language("en")
            open_dock_menu(app, ".tools-row .dock-btn")
            pick_menu_item(app, "✏️")
            poll(lambda: app.run("contextmenu", "return document.activeElement.className") == "rename-input",
                 what="the rename field focused")
            xdotool("key", "ctrl+a")
            self.assertEqual(self.edit_menu("contextmenu", ".rename-input", in_page=False),
                             ["Cu_t", "_Copy", "_Paste", "Select _All"])
            xdotool("key", "t")
            poll(lambda: self.field_value("contextmenu", ".rename-input", in_page=False) == "", what="the name cut")
            poll(lambda: clipboard("UTF8_STRING") == "A", what="the name on the clipboard")
            self.assertTrue(menu_shown(app), "the dock's menu stays up under its field's editing menu")
            xdotool("key", "Escape")


if __name__ == "__main__":
    unittest.main()
