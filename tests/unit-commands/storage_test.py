"""Settings, palettes and notes on disk, through the command runner and real folders."""
import json
import os
import shutil
import stat
import unittest

from invoke_client import Sandbox, invoke_path

CONFIG = {
    "version": 2, "theme": "dark", "language": "es", "isFirstRun": False, "configured": True,
    "buttons": [
        {"id": 1, "type": "system", "action": "timer:300", "label": "Temporizador 5:00"},
        {"id": 2, "type": "system", "action": "shutdown", "label": "Apagar", "emoji": "\U0001F50C"},
    ],
    "opacity": 0.85, "size": 1.0, "companionCharacter": "fox.gif", "companionCharacters": ["__default__"],
}


def read(path):
    with open(path, "rb") as f:
        return f.read()


class Settings(unittest.TestCase):
    def setUp(self):
        self.box = Sandbox()
        self.config_file = os.path.join(self.box.app_data, "config.json")

    def tearDown(self):
        self.box.close()

    def test_folders_follow_xdg_data_home_then_home(self):
        self.assertEqual(self.box.call("save_notes", {"data": 1}), {"ok": None})
        self.assertTrue(os.path.exists(os.path.join(self.box.app_data, "notes.json")))

        for xdg in (None, "", "relative/data"):
            with self.subTest(xdg=xdg):
                if xdg is None:
                    self.box.env.pop("XDG_DATA_HOME", None)
                else:
                    self.box.env["XDG_DATA_HOME"] = xdg
                self.assertEqual(self.box.call("save_notes", {"data": 2}), {"ok": None})
                home_file = os.path.join(self.box.home, ".local", "share", "com.mirvane.app", "notes.json")
                self.assertEqual(read(home_file), b"2")

    def test_save_then_load_round_trips_and_repairs_only_in_memory(self):
        self.assertEqual(self.box.call("load_config")["ok"]["version"], 0)
        self.assertFalse(os.path.exists(self.box.app_data), "a first load creates nothing")

        self.assertEqual(self.box.call("save_config", {"config": CONFIG}), {"ok": None})
        written = read(self.config_file)
        self.assertTrue(written.startswith(b'{\n  "version": 2,\n  "theme": "dark",'))
        self.assertFalse(written.endswith(b"\n"))
        self.assertNotIn(b"companionCharacter\"", written, "a read-only field is never written")

        # A file from an older version still holds the legacy single companion field.
        legacy = json.loads(written)
        legacy["companionCharacter"] = "fox.gif"
        on_disk = json.dumps(legacy, ensure_ascii=False, indent=2).encode("utf-8")
        with open(self.config_file, "wb") as f:
            f.write(on_disk)

        loaded = self.box.call("load_config")["ok"]
        self.assertEqual(loaded["theme"], "dark")
        self.assertEqual(loaded["opacity"], 0.85)
        self.assertEqual(loaded["companionCharacters"], ["fox.gif"])
        self.assertEqual([b["label"] for b in loaded["buttons"]], ["Temporizador", "Apagar"])
        self.assertEqual(loaded["buttons"][1]["emoji"], "\u23FB")
        self.assertEqual(read(self.config_file), on_disk, "the repairs are not written back")

    def test_a_writer_killed_before_its_rename_leaves_the_old_settings(self):
        self.box.call("save_config", {"config": CONFIG})
        before = read(self.config_file)
        changed = dict(CONFIG, theme="light")
        lines, rc, _ = self.box.run([{"cmd": "save_config", "args": {"config": changed}}],
                                    ["--crash-before-rename"])
        self.assertEqual(rc, -9, "the runner was killed mid-save")
        self.assertEqual(lines, [])
        self.assertEqual(read(self.config_file), before)
        self.assertEqual(self.box.call("load_config")["ok"]["theme"], "dark")

    def test_a_failed_rename_is_answered_and_keeps_the_old_file(self):
        self.box.call("save_config", {"config": CONFIG})
        self.box.call("save_palettes", {"data": {"old": True}})
        before = self.box.snapshot()
        lines, rc, _ = self.box.run([
            {"cmd": "save_config", "args": {"config": dict(CONFIG, theme="light")}},
            {"cmd": "save_palettes", "args": {"data": {"new": True}}},
        ], ["--fail-rename", "28"])
        cause = "No space left on device (os error 28)"
        self.assertEqual([l for l in lines if "event" not in l], [{"err": cause}] * 2)
        # Told to every window, and no palettes-updated after a failed save.
        self.assertEqual([l for l in lines if "event" in l], [
            {"event": "document-not-saved", "to": None,
             "payload": {"file": name, "path": os.path.join(self.box.app_data, name), "cause": cause}}
            for name in ("config.json", "palettes.json")])
        self.assertEqual(self.box.snapshot(), before)

    def test_a_save_built_on_an_older_read_is_refused(self):
        self.box.call("save_config", {"config": CONFIG})
        read = self.box.call("load_config")["ok"]
        lines, rc, _ = self.box.run([
            {"cmd": "save_config", "args": {"config": dict(CONFIG, theme="light"), "base": read}},
            {"cmd": "save_config", "args": {"config": dict(CONFIG, language="ja"), "base": read}},
            {"cmd": "load_config"},
        ])
        self.assertEqual(rc, 0)
        self.assertEqual(lines[:2], [{"ok": None}, {"err": "config.json changed since it was read"}])
        self.assertEqual((lines[2]["ok"]["theme"], lines[2]["ok"]["language"]), ("light", "es"))

        # The palettes and the notes alike; a `base` of null is the read of no file.
        for cmd, name in (("save_palettes", "palettes.json"), ("save_notes", "notes.json")):
            with self.subTest(cmd):
                lines, rc, _ = self.box.run([
                    {"cmd": cmd, "args": {"data": {"rev": 1}, "base": None}},
                    {"cmd": cmd, "args": {"data": {"rev": 2}, "base": None}},
                    {"cmd": cmd, "args": {"data": {"rev": 3}, "base": {"rev": 1.0}}},
                    {"cmd": cmd, "args": {"data": {"rev": 4}}},
                ])
                self.assertEqual(rc, 0)
                self.assertEqual([l for l in lines if "event" not in l],
                                 [{"ok": None}, {"err": f"{name} changed since it was read"}, {"ok": None}, {"ok": None}])
                with open(os.path.join(self.box.app_data, name)) as f:
                    self.assertEqual(json.load(f), {"rev": 4})

    def test_export_and_import(self):
        target = self.box.path("copy.mirvane")
        self.assertEqual(self.box.call("export_config", {"config": CONFIG, "filePath": target}), {"ok": None})
        imported = self.box.call("import_config", {"filePath": target})["ok"]
        self.assertEqual(imported["buttons"][0]["label"], "Temporizador 5:00", "import does not repair")
        self.assertEqual(self.box.call("export_config", {"config": CONFIG, "filePath": self.box.path("no", "x")}),
                         {"err": "Error escribiendo archivo: No such file or directory (os error 2)"})
        with open(self.box.path("broken.mirvane"), "w") as f:
            f.write('{"version": 1,')
        self.assertEqual(self.box.call("import_config", {"filePath": self.box.path("broken.mirvane")}),
                         {"err": "Error parseando configuración: EOF while parsing a value at line 1 column 14"})


class Documents(unittest.TestCase):
    def setUp(self):
        self.box = Sandbox()

    def tearDown(self):
        self.box.close()

    def test_palettes_reach_every_window_after_the_write(self):
        doc = {"palettes": [{"name": "Piel", "colors": ["#FFE0C0"]}], "active": 0}
        lines, rc, _ = self.box.run([
            {"cmd": "save_palettes", "args": {"data": doc}, "label": "palette"},
            {"cmd": "load_palettes", "label": "recolector"},
        ], ["--window", "palette", "--window", "recolector"])
        self.assertEqual(lines, [
            {"event": "palettes-updated", "to": None, "payload": doc},
            {"ok": None},
            {"ok": doc},
        ])

    def test_broken_notes_are_set_aside_and_answered_as_none(self):
        os.makedirs(self.box.app_data)
        notes = os.path.join(self.box.app_data, "notes.json")
        for content in ("{broken", "[1,"):
            with open(notes, "w") as f:
                f.write(content)
            self.assertEqual(self.box.call("load_notes"), {"ok": None})
            self.assertFalse(os.path.exists(notes))
        kept = sorted(read(os.path.join(self.box.app_data, n)) for n in os.listdir(self.box.app_data))
        self.assertEqual(kept, [b"[1,", b"{broken"])
        self.assertTrue(all(n.startswith("notes.corrupt-") for n in os.listdir(self.box.app_data)))


class ResourcePages(unittest.TestCase):
    def setUp(self):
        self.box = Sandbox()
        # The resource folder is the program's own folder, so give the runner a folder of its own.
        self.bin = self.box.path("bin")
        os.makedirs(self.bin)
        self.exe = os.path.join(self.bin, "mirvane-invoke")
        shutil.copy2(invoke_path(), self.exe)
        self.old = os.environ.get("MIRVANE_INVOKE")
        os.environ["MIRVANE_INVOKE"] = self.exe

    def tearDown(self):
        os.environ["MIRVANE_INVOKE"] = self.old
        self.box.close()

    def page(self, *parts):
        p = os.path.join(self.bin, *parts, "index.html")
        os.makedirs(os.path.dirname(p), exist_ok=True)
        with open(p, "w") as f:
            f.write("<!doctype html>")
        return p

    def test_pages_are_found_beside_the_program(self):
        installed = self.page("resources", "notepad")
        self.page("notepad")
        beside = self.page("palette")
        self.assertEqual(self.box.call("get_notepad_asset"), {"ok": installed})
        self.assertEqual(self.box.call("get_palette_asset"), {"ok": beside})
        self.assertEqual(self.box.call("get_apagado_asset"), {"err": "Apagado asset not found"})


if __name__ == "__main__":
    unittest.main(verbosity=2)
