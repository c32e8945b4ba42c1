"""Settings and palettes commands from the real program, through the page's bridge."""

import json
import os
import unittest

from mirvane_e2e import Mirvane, ProgramTestCase

CONFIG = {
    "version": 4, "theme": "dark", "language": "ja", "isFirstRun": False, "configured": True,
    "buttons": [{"id": 7, "type": "keyboard", "action": "ctrl+z", "label": "Deshacer", "emoji": "↩️",
                 "color": "#223344", "innerText": "", "isSlider": False, "isPlayer": False,
                 "offset": {"x": 1.5, "y": -2.0, "scaleFactor": None}}],
    "opacity": 0.85, "size": 1.25, "showNames": True, "textSize": "medium",
    "companionCharacters": ["__default__", "fox.gif"], "lastVolume": 42,
    "position": {"x": 100.0, "y": 200.0, "scaleFactor": 1.0},
}


class StorageFromTheProgram(ProgramTestCase):
    def test_save_config_then_load_config_round_trips(self):
        self.assertEqual(self.app.invoke("main", "load_config")["ok"]["version"], 0)
        self.assertEqual(self.app.invoke("main", "save_config", {"config": CONFIG}), {"ok": None})
        loaded = self.app.invoke("main", "load_config")["ok"]
        for key, value in CONFIG.items():
            self.assertEqual(loaded[key], value, key)
        # What load answers saves back to the same document.
        self.assertEqual(self.app.invoke("main", "save_config", {"config": loaded}), {"ok": None})
        self.assertEqual(self.app.invoke("main", "load_config")["ok"], loaded)
        path = os.path.join(self.app.home, "data", "com.mirvane.app", "config.json")
        with open(path, encoding="utf-8") as f:
            self.assertEqual(json.load(f), loaded)

    def test_save_palettes_reaches_a_listener_in_another_window(self):
        created = self.app.create_window("main", {
            "label": "palette", "url": "index.html?window=palette", "width": 320, "height": 240})
        self.assertEqual(created, {"ok": None})
        self.app.listen("palette", "palettes-updated")
        doc = {"palettes": [{"name": "Piel", "colors": ["#FFE0C0", "#C08060"]}], "active": 0}
        self.assertEqual(self.app.invoke("main", "save_palettes", {"data": doc}), {"ok": None})
        self.assertEqual(self.app.wait_events("palette", "palettes-updated"), [doc])
        self.assertEqual(self.app.invoke("palette", "load_palettes"), {"ok": doc})


if __name__ == "__main__":
    unittest.main(verbosity=2)
