"""The box that asks before a note is deleted, in the real program with a real click on the notes
page's delete button: its buttons read in the settings' language, whatever the system's locale,
it takes the settings' theme, and its title bar carries a close button alone. The key its OK's
label marks (with Alt) answers it, and the page deletes the note. What the box says is read
inside the program by the tests' GTK module (tests/harness/box_reader.cpp)."""

import json
import os
import shutil
import tempfile
import unittest

from mirvane_e2e import ProgramTestCase, client_list, poll, read_json, real_click, write_json, xdotool
from hostpages import dialog_of, keys

NOTES = [{"id": f"n{i}", "title": f"Note {i}", "body": "b", "color": "#3b82f6", "created": i, "updated": i}
         for i in (1, 2)]

# language: the theme, the delete button's name on the notes page, the box's buttons (Cancel,
# then OK) and the key of its OK.
CASES = {
    "es": ("light", "Eliminar", ["_Cancelar", "_Aceptar"], "alt+a"),
    "ja": ("dark", "削除", ["キャンセル(_C)", "OK(_O)"], "alt+o"),
}


class TheDeleteBox:
    LANGUAGE = None

    @classmethod
    def prepare(cls, app):
        theme = CASES[cls.LANGUAGE][0]
        write_json(app, "config.json", {
            "version": 1, "theme": theme, "language": cls.LANGUAGE, "isFirstRun": False, "configured": True,
            "opacity": 0.85, "size": 1, "showNames": True, "checkUpdates": False, "position": {"x": 300, "y": 100},
            "buttons": [], "notepadVisible": True, "notepadPosition": {"x": 300, "y": 400}})
        write_json(app, "notes.json", {"version": 1, "notes": NOTES})

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="mirvane-boxes-")
        cls.said = os.path.join(cls.folder, "boxes.jsonl")
        cls.env = {"GTK3_MODULES": os.environ["MIRVANE_BOX_READER"], "MIRVANE_BOX_READER_OUT": cls.said}
        super().setUpClass()
        cls.app.wait_for_window("notepad")
        poll(lambda: cls.app.run_in_page("notepad", "return document.documentElement.dataset.loaded === '1'"),
             what="the notes page loaded")

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def boxes(self):
        if not os.path.exists(self.said):
            return []
        with open(self.said, encoding="utf-8") as f:
            return [json.loads(line) for line in f if line.strip()]

    def test_the_box_speaks_the_settings_language_in_its_theme(self):
        app = self.app
        theme, delete, buttons, ok = CASES[self.LANGUAGE]
        real_click(app, "notepad", f'.note[data-id="n1"] button[aria-label="{delete}"]', in_page=True)
        box = dialog_of(app.x_window("notepad"))
        said = poll(self.boxes, what="the box read")[-1]
        self.assertEqual(said["buttons"], buttons)
        self.assertEqual(said["dark"], theme == "dark")
        self.assertEqual(said["layout"], ":close", "a close button alone")

        xdotool("windowactivate", "--sync", box)
        keys(ok)
        poll(lambda: box not in client_list(), what="the box answered")
        stored = lambda: [n["id"] for n in (read_json(app, "notes.json") or {}).get("notes", [])]
        poll(lambda: stored() == ["n2"], what="the note deleted")


class InSpanish(TheDeleteBox, ProgramTestCase):
    LANGUAGE = "es"


class InJapanese(TheDeleteBox, ProgramTestCase):
    LANGUAGE = "ja"


if __name__ == "__main__":
    unittest.main()
