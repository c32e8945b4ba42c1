"""The Debian package of the build under test: made by CPack, unpacked into a scratch root with
`dpkg -x`, and the program started from there in the private X session. Also where the
start-with-login entry points: at the unpacked program, and at the build's own when the build's
program writes it.

The package comes from the build that the other tests use (its program carries the automation
hooks that drive it here); `cpack` only installs and archives, so the test costs seconds.

Environment (CTest sets it): MIRVANE_BUILD_DIR, MIRVANE_BINARY (the build's program),
CPACK_COMMAND."""

import configparser
import glob
import os
import re
import shlex
import shutil
import subprocess
import tempfile
import unittest

from mirvane_e2e import Mirvane, children, client_list, end_process, poll, xprop

BUILD = os.environ["MIRVANE_BUILD_DIR"]
CPACK = os.environ.get("CPACK_COMMAND", "cpack")
APP_ID = "com.mirvane.app"

# Plays a file fetched through the local-file scheme and reports the decoded size and the alpha
# of a corner (transparent in the companion's media) and of the centre. WebKit's media player
# takes no custom scheme as a source, so the file goes in as a blob, as the companion must.
_PLAY = """
const [path, done] = arguments;
fetch("asset://localhost" + path.split("/").map(encodeURIComponent).join("/"))
  .then((r) => r.blob())
  .then((blob) => {
    const video = document.createElement("video");
    video.muted = true;
    video.onloadeddata = () => {
      const c = document.createElement("canvas");
      c.width = video.videoWidth;
      c.height = video.videoHeight;
      const g = c.getContext("2d");
      g.drawImage(video, 0, 0);
      const alpha = (x, y) => g.getImageData(x, y, 1, 1).data[3];
      done({w: video.videoWidth, h: video.videoHeight, corner: alpha(2, 2),
            centre: alpha(c.width / 2, c.height / 2 + 30)});
    };
    video.onerror = () => done({error: String(video.error && video.error.code)});
    video.src = URL.createObjectURL(blob);
    document.body.appendChild(video);
  }, (e) => done({error: String(e)}));
"""


def desktop_entry(path):
    entry = configparser.ConfigParser(interpolation=None, delimiters=("=",))
    entry.optionxform = str
    with open(path, encoding="utf-8") as f:
        entry.read_file(f)
    return entry["Desktop Entry"]


def wm_class(window_id):
    """(instance, class) of WM_CLASS."""
    return tuple(re.findall(r'"([^"]*)"', xprop(window_id, "WM_CLASS")))


def dependencies(field):
    """Package names of a Depends field, the first of each set of alternatives."""
    return [part.split("|")[0].split("(")[0].strip() for part in field.split(",") if part.strip()]


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="mirvane-package-")
        subprocess.run([CPACK, "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"),
                        "-B", os.path.join(cls.tmp, "pkg")],
                       check=True, stdout=subprocess.DEVNULL, timeout=300)
        debs = glob.glob(os.path.join(cls.tmp, "pkg", "*.deb"))
        assert len(debs) == 1, debs
        cls.deb = debs[0]
        cls.root = os.path.join(cls.tmp, "root")
        subprocess.run(["dpkg", "-x", cls.deb, cls.root], check=True, timeout=60)
        cls.program = os.path.join(cls.root, "usr", "bin", "mirvane")
        cls.entry = desktop_entry(
            os.path.join(cls.root, "usr", "share", "applications", APP_ID + ".desktop"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def field(self, name):
        return subprocess.run(["dpkg-deb", "-f", self.deb, name], capture_output=True, text=True,
                              check=True).stdout.strip()

    def test_the_package_names_what_the_program_needs_and_this_machine_has_it(self):
        self.assertEqual(self.field("Package"), "mirvane")
        self.assertEqual(self.field("Version"), "1.3.0")
        depends = dependencies(self.field("Depends"))
        # From dpkg-shlibdeps (the libraries the program links), and the run-time packages that
        # no link names.
        for package in ("libwebkit2gtk-4.1-0", "libgtk-3-0", "libpulse0", "libxtst6",
                        "gstreamer1.0-plugins-good", "gstreamer1.0-plugins-bad",
                        "fonts-noto-color-emoji", "fonts-noto-cjk"):
            self.assertIn(package, depends)
        # Every dependency is a real package, installed here by scripts/debian-packages.txt.
        for package in depends:
            status = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package],
                                    capture_output=True, text=True).stdout
            self.assertIn("install ok installed", status, package)

    def test_the_unpacked_program_shows_main_and_uses_its_own_files(self):
        with Mirvane(binary=self.program) as app:
            app.wait_for_window("main")
            self.assertEqual(wm_class(app.x_window("main"))[1], self.entry["StartupWMClass"])
            # The web processes' piece comes from the unpacked prefix: each web process has left
            # the program's process group.
            (program,) = app.program_pids()
            web = [p for p in children(program) if b"WebKitWebProcess" in open(f"/proc/{p}/cmdline", "rb").read()]
            self.assertTrue(web)
            self.assertEqual([os.getpgid(p) for p in web], web)

            # The built-in media come from the unpacked share/mirvane, and they play with their
            # alpha channel (the VP9 alpha decoder is in gstreamer1.0-plugins-bad).
            media = os.path.join(self.root, "usr", "share", "mirvane", "resources", "companion")
            answer = app.invoke("main", "init_companion_videos")
            self.assertIn("ok", answer, answer)
            builtin = [p for p in answer["ok"] if os.path.dirname(p) == media]
            self.assertEqual(sorted(os.path.basename(p) for p in builtin),
                             sorted(os.listdir(media)))
            played = app.run_async("main", _PLAY, builtin[0])
            self.assertEqual(played, {"w": 240, "h": 240, "corner": 0, "centre": 255})

            # Start with login runs the program that wrote the entry.
            self.assertEqual(app.invoke("main", "plugin:autostart|enable"), {"ok": None})
            self.assertEqual(self.autostart_exec(app), [self.program])

    def test_the_build_program_starts_with_login_from_the_build(self):
        with Mirvane() as app:
            app.wait_for_window("main")
            self.assertEqual(app.invoke("main", "plugin:autostart|enable"), {"ok": None})
            self.assertEqual(self.autostart_exec(app), [os.path.realpath(app.binary)])

    def test_the_window_class_does_not_follow_the_file_name(self):
        # Started through a link of another name: the instance part follows the name the
        # program was started by, the class stays the product's.
        link = os.path.join(self.tmp, "dock")
        os.symlink(self.program, link)
        home = tempfile.mkdtemp(prefix="home-", dir=self.tmp)
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_CACHE_HOME=os.path.join(home, "cache"),
                   XDG_CONFIG_HOME=os.path.join(home, "config"))
        proc = subprocess.Popen([link], env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        try:
            window = poll(lambda: self.window_of(proc.pid), what="the linked program's window")
            self.assertEqual(wm_class(window), ("dock", self.entry["StartupWMClass"]))
        finally:
            end_process(proc)

    @staticmethod
    def window_of(pid):
        return next((w for w in client_list() if re.search(rf"= {pid}$", xprop(w, "_NET_WM_PID").strip())), None)

    @staticmethod
    def autostart_exec(app):
        """The autostart entry's command line, split as a session would."""
        entry = desktop_entry(os.path.join(app.home, "config", "autostart", APP_ID + ".desktop"))
        return shlex.split(entry["Exec"].replace("%%", "%"))


if __name__ == "__main__":
    unittest.main()
