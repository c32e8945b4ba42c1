"""What the user saved, in files the program cannot take as they are, in the real program with
real clicks: a damaged settings file and a damaged palettes file are set aside with a word to
the user before the first edit writes a new one beside them, and Delete on one of two buttons
that a hand-edited file gave the same id deletes that one only. One run of the program per
class; the tests of a class run in name order and each leaves the program as the next expects.
"""

import glob
import json
import os
import unittest

from mirvane_e2e import (
    ProgramTestCase, close_message_box, data_folder, message_box, open_dock_menu, pick_menu_item,
    poll, read_json, read_settings, real_click,
)


def button(i, type_, action, label, emoji="⭐"):
    return {"id": i, "type": type_, "action": action, "label": label, "emoji": emoji}


def settings(buttons):
    return {"version": 1, "theme": "dark", "language": "en", "isFirstRun": False,
            "configured": True, "buttons": buttons, "opacity": 0.85, "size": 1,
            "showNames": True, "textSize": "medium", "orderMode": "ctrlDrag",
            "checkUpdates": False}


class FilesSession(ProgramTestCase):
    """A run of the program on files written byte for byte (`FILES`: name -> bytes)."""
    FILES = {}

    @classmethod
    def prepare(cls, app):
        os.makedirs(data_folder(app))
        for name, data in cls.FILES.items():
            with open(os.path.join(data_folder(app), name), "wb") as f:
                f.write(data)

    def set_aside(self, name):
        """The files `name` was set aside as (name.corrupt-<seconds>.json), by their bytes."""
        stem = name[:-len(".json")]
        out = []
        for path in glob.glob(os.path.join(data_folder(self.app), f"{stem}.corrupt-*.json")):
            with open(path, "rb") as f:
                out.append((path, f.read()))
        return out

    def program_log(self):
        """What the program has written to standard error so far (the driver keeps it)."""
        with open(os.path.join(self.app.home, "webdriver.log"), errors="replace") as f:
            return f.read()

    def dock_buttons(self):
        return self.app.run("main", "return [...document.querySelectorAll('.tools-row .dock-btn')]"
                                    ".map((b) => b.textContent)")


# Three buttons, cut 40 bytes short (by hand, or a disk that filled up under another program).
THREE_BUTTONS = json.dumps(settings([
    button(1, "media", "play", "Play", "▶️"), button(2, "media", "next", "Next", "⏭️"),
    button(3, "media", "mute", "Mute", "🔇"),
]), ensure_ascii=False, indent=2).encode("utf-8")
CUT_SHORT = THREE_BUTTONS[:-40]


class DamagedSettings(FilesSession):
    FILES = {"config.json": CUT_SHORT}

    def test_a_the_file_is_set_aside_the_user_told_and_the_dock_starts_clean(self):
        close_message_box(message_box(self.app, "main"))
        kept = self.set_aside("config.json")
        self.assertEqual([data for _, data in kept], [CUT_SHORT], "kept byte for byte")
        log = self.program_log()
        self.assertIn("config.json: cannot be read (EOF while parsing", log)
        self.assertIn(f"; set aside as {kept[0][0]}\n", log)
        poll(lambda: self.app.run("main", "return !!document.querySelector('.ghost-btn')"),
             what="the dock of a first run")

    def test_b_the_first_edit_writes_a_new_file_beside_the_one_set_aside(self):
        open_dock_menu(self.app, ".ghost-btn")
        pick_menu_item(self.app, "➖")
        saved = poll(lambda: (lambda doc: doc if doc and doc["buttons"] else None)(read_settings(self.app)),
                     what="the separator saved")
        self.assertEqual([b["action"] for b in saved["buttons"]], ["separator"])
        self.assertEqual([data for _, data in self.set_aside("config.json")], [CUT_SHORT])
        self.assertEqual(self.program_log().count("set aside as"), 1, "told once")


# Two palettes, spoiled by one trailing comma; a settings file edited by hand that gave two
# buttons one id.
PALETTES = json.dumps({"rev": 1765000000000, "active": "p1", "palettes": [
    {"id": "p1", "name": "Skin tones", "colors": ["#FFE0C0", "#E0B090", "#C08060"]},
    {"id": "p2", "name": "Sky", "colors": ["#87CEEB", "#1E90FF"]},
]}, indent=2).replace('"#1E90FF"', '"#1E90FF",').encode("utf-8")
REPEATED_ID = settings([
    button(1, "media", "play", "Play", "▶️"), button(1, "media", "next", "Next", "⏭️"),
    button(2, "media", "mute", "Mute", "🔇"), button(3, "system", "palette", "Palette", "🎨"),
])


class HandEditedFiles(FilesSession):
    FILES = {"palettes.json": PALETTES,
             "config.json": json.dumps(REPEATED_ID, ensure_ascii=False).encode("utf-8")}

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        poll(lambda: len(cls.app.run("main", "return [...document.querySelectorAll('.tools-row .dock-btn')]")) == 4,
             what="the dock's buttons")

    def test_a_a_damaged_palettes_file_is_set_aside_when_the_palette_opens(self):
        palette_button = ".tools-row > div:nth-child(4) .dock-btn"
        real_click(self.app, "main", palette_button)
        poll(lambda: "palette" in self.app.labels(), what="the palette opened")
        close_message_box(message_box(self.app, "main"))
        self.assertEqual([data for _, data in self.set_aside("palettes.json")], [PALETTES])

        # The page starts with an empty palette; a new one is the first edit.
        poll(lambda: self.app.run_in_page("palette", "return document.documentElement.dataset.loaded === '1'"),
             what="the palette page loaded")
        poll(lambda: self.app.invoke("main", "plugin:window|is_visible", {"label": "palette"}).get("ok"),
             what="the palette shown")
        real_click(self.app, "palette", "button.tab", "＋", in_page=True)
        doc = poll(lambda: (lambda d: d if d and len(d.get("palettes", [])) == 2 else None)(
            read_json(self.app, "palettes.json")), what="the new palette saved")
        self.assertEqual([p["colors"] for p in doc["palettes"]], [[], []])
        self.assertEqual([data for _, data in self.set_aside("palettes.json")], [PALETTES],
                         "the palettes the user saved are still beside the new file")

        real_click(self.app, "main", palette_button)
        poll(lambda: "palette" not in self.app.labels(), what="the palette closed")

    def test_b_delete_on_one_of_two_buttons_of_one_id_deletes_that_one_only(self):
        open_dock_menu(self.app, ".tools-row > div:nth-child(2) .dock-btn")
        pick_menu_item(self.app, "🗑️")
        saved = poll(lambda: (lambda doc: doc if doc and len(doc["buttons"]) == 3 else None)(read_settings(self.app)),
                     what="the deletion saved")
        self.assertEqual([b["label"] for b in saved["buttons"]], ["Play", "Mute", "Palette"])
        self.assertEqual([b["id"] for b in saved["buttons"]], [1, 2, 3])
        poll(lambda: len(self.dock_buttons()) == 3, what="three buttons on the dock")



if __name__ == "__main__":
    unittest.main(verbosity=2)
