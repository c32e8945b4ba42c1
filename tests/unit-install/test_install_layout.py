"""What `cmake --install` puts where, on a scratch prefix of the build under test: the program
and its module, its resources, the desktop entry, the AppStream description and the icons; the desktop's own
validators on the installed files; and the resource folder found from the program's location,
in the build tree and in an installed prefix moved elsewhere. No display needed.

Environment (CTest sets it): MIRVANE_BUILD_DIR, MIRVANE_INVOKE (the command runner),
CMAKE_COMMAND."""

import configparser
import json
import os
import shutil
import struct
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ET

BUILD = os.environ["MIRVANE_BUILD_DIR"]
INVOKE = os.environ["MIRVANE_INVOKE"]
CMAKE = os.environ.get("CMAKE_COMMAND", "cmake")

APP_ID = "com.mirvane.app"
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256, 512)


def read_desktop_entry(path):
    entry = configparser.ConfigParser(interpolation=None, delimiters=("=",))
    entry.optionxform = str  # keys are case-sensitive
    with open(path, encoding="utf-8") as f:
        entry.read_file(f)
    return entry["Desktop Entry"]


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", path
    return struct.unpack(">II", head[16:24])


def files_under(folder):
    out = {}
    for dirpath, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(dirpath, name)
            with open(path, "rb") as f:
                out[os.path.relpath(path, folder)] = f.read()
    return out


def builtin_companion_paths(program_folder, data_home):
    """The built-in media paths that the runner placed in `program_folder` reports (its copies
    in the settings folder left out)."""
    runner = os.path.join(program_folder, os.path.basename(INVOKE))
    if not os.path.exists(runner):
        shutil.copy2(INVOKE, runner)
    out = subprocess.run([runner], input='{"cmd":"init_companion_videos","args":{}}\n',
                         capture_output=True, text=True, timeout=30,
                         env=dict(os.environ, XDG_DATA_HOME=data_home), check=True).stdout
    reply = json.loads(out.splitlines()[-1])
    assert "ok" in reply, reply
    return sorted(p for p in reply["ok"] if not p.startswith(data_home))


class InstalledLayout(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="mirvane-install-")
        cls.prefix = os.path.join(cls.tmp, "prefix")
        subprocess.run([CMAKE, "--install", BUILD, "--prefix", cls.prefix], check=True,
                       stdout=subprocess.DEVNULL, timeout=60)
        cls.share = os.path.join(cls.prefix, "share")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def test_every_file_lies_where_the_desktop_and_the_program_look(self):
        program = os.path.join(self.prefix, "bin", "mirvane")
        self.assertTrue(os.access(program, os.X_OK), program)
        # The program file is the launcher, which never links the web engine (its start would
        # wait for the engine's loading); the rest is its private module in lib/mirvane.
        self.assertTrue(os.path.isfile(os.path.join(self.prefix, "lib", "mirvane", "libmirvane-app.so")))
        # The web engine loads every module of the folder it is given: the web processes' piece
        # lies alone in its own.
        self.assertEqual(os.listdir(os.path.join(self.prefix, "lib", "mirvane", "web-process")),
                         ["libmirvane-web-process.so"])
        needed = [l.split("[", 1)[1].rstrip("]") for l in subprocess.run(
            ["readelf", "-d", program], capture_output=True, text=True, check=True).stdout.splitlines()
            if "(NEEDED)" in l]
        self.assertIn("libgtk-3.so.0", needed)
        self.assertFalse([n for n in needed if n.startswith(("libwebkit", "libjavascriptcore", "libsoup"))],
                         needed)
        # The resources installed are the ones the build tree's program uses.
        installed = files_under(os.path.join(self.share, "mirvane", "resources"))
        self.assertTrue(installed)
        self.assertEqual(installed, files_under(os.path.join(BUILD, "out", "resources")))
        icons = os.path.join(self.share, "icons", "hicolor")
        for size in ICON_SIZES:
            path = os.path.join(icons, f"{size}x{size}", "apps", APP_ID + ".png")
            self.assertEqual(png_size(path), (size, size), path)
        svg = ET.parse(os.path.join(icons, "scalable", "apps", APP_ID + ".svg")).getroot()
        self.assertEqual(svg.tag, "{http://www.w3.org/2000/svg}svg")

    def test_the_desktop_entry_and_the_metainfo_pass_their_validators(self):
        desktop = os.path.join(self.share, "applications", APP_ID + ".desktop")
        metainfo = os.path.join(self.share, "metainfo", APP_ID + ".metainfo.xml")
        # Hints count too: desktop-file-validate prints them and still answers 0.
        run = subprocess.run(["desktop-file-validate", desktop], capture_output=True, text=True)
        self.assertEqual((run.returncode, run.stdout + run.stderr), (0, ""))
        run = subprocess.run(["appstreamcli", "validate", "--no-net", metainfo],
                             capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)

    def test_the_desktop_entry_starts_the_installed_program_under_its_icon(self):
        entry = read_desktop_entry(os.path.join(self.share, "applications", APP_ID + ".desktop"))
        self.assertEqual(entry["Exec"], "mirvane")
        self.assertTrue(os.path.exists(os.path.join(self.prefix, "bin", entry["Exec"])))
        self.assertEqual(entry["Icon"], APP_ID)
        self.assertIn("Graphics", entry["Categories"].split(";"))
        # The windows' class is the product name (the package test reads it off the windows).
        self.assertEqual(entry["StartupWMClass"], "Mirvane")
        for key in ("Comment", "Comment[es]", "Comment[ja]"):
            self.assertTrue(entry.get(key), key)
        self.assertEqual(len({entry["Comment"], entry["Comment[es]"], entry["Comment[ja]"]}), 3)

        meta = ET.parse(os.path.join(self.share, "metainfo", APP_ID + ".metainfo.xml")).getroot()
        self.assertEqual(meta.findtext("id"), APP_ID)
        self.assertEqual(meta.findtext("launchable"), APP_ID + ".desktop")
        self.assertEqual(meta.findtext("provides/binary"), "mirvane")
        self.assertTrue(meta.findtext("screenshots/screenshot/image").startswith("https://"))
        self.assertTrue(meta.findall("description/p"))

    def test_the_resources_are_found_from_the_program_location(self):
        # The build tree keeps resources/ beside the program; an installed prefix keeps them in
        # share/mirvane, and a prefix moved as a whole still finds its own.
        moved = os.path.join(self.tmp, "moved", "elsewhere")
        shutil.copytree(self.prefix, moved, symlinks=True)
        data_home = os.path.join(self.tmp, "data")
        cases = [
            ("build tree", os.path.join(BUILD, "out"),
             os.path.join(BUILD, "out", "resources", "companion")),
            ("moved prefix", os.path.join(moved, "bin"),
             os.path.join(moved, "share", "mirvane", "resources", "companion")),
        ]
        builtin = sorted(os.listdir(os.path.join(BUILD, "out", "resources", "companion")))
        for name, program_folder, media in cases:
            with self.subTest(name):
                want = [os.path.join(media, f) for f in builtin]
                self.assertEqual(builtin_companion_paths(program_folder, data_home), want)


if __name__ == "__main__":
    unittest.main()
