"""The test build's settings live in one file, cmake/TestBuild.cmake, and every script that
configures the test build takes them from it: a folder configured before without them (a
screenshot run on a fresh clone used to make one) gets the plain-http remote addresses the
end-to-end tests and the screenshot scenes stand in for.

Environment (CTest sets it): CMAKE_COMMAND."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
CMAKE = os.environ.get("CMAKE_COMMAND", "cmake")
SETTINGS = os.path.join(ROOT, "cmake", "TestBuild.cmake")
REMOTE = {"MIRVANE_UPDATE_URL": "http://updates.mirvane.invalid/update.json",
          "MIRVANE_SUPPORT_URL": "http://support.mirvane.invalid/support.json",
          "MIRVANE_FEEDBACK_ENDPOINT": "http://feedback.mirvane.invalid/"}


def cache(folder):
    values = {}
    with open(os.path.join(folder, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            m = re.match(r"^([A-Z_]+):[A-Z]+=(.*)$", line.rstrip("\n"))
            if m:
                values[m.group(1)] = m.group(2)
    return values


class TestBuildSettings(unittest.TestCase):
    def test_a_folder_configured_without_them_takes_them(self):
        folder = tempfile.mkdtemp(prefix="mirvane-test-build-")
        try:
            configure = [CMAKE, "-S", ROOT, "-B", folder, "-G", "Ninja"]
            subprocess.run(configure + ["-DMIRVANE_TESTS=ON", "-DMIRVANE_BENCH=OFF"], check=True,
                           capture_output=True, timeout=150)
            before = cache(folder)
            self.assertTrue(all(before[k].startswith("https://") for k in REMOTE), before)
            subprocess.run(configure + ["-C", SETTINGS], check=True, capture_output=True, timeout=150)
            after = cache(folder)
            self.assertEqual({k: after[k] for k in REMOTE}, REMOTE)
            self.assertEqual((after["MIRVANE_TESTS"], after["MIRVANE_BENCH"]), ("ON", "ON"))
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    def test_every_script_that_configures_the_test_build_reads_them_there(self):
        for script in ("test.sh", "screenshots.sh"):
            with open(os.path.join(ROOT, "scripts", script), encoding="utf-8") as f:
                text = f.read()
            with self.subTest(script=script):
                configures = [line for line in text.splitlines() if re.search(r"\bcmake -S \. -B \"\$build\"", line)]
                self.assertTrue(configures, "no configure step found")
                for line in configures:
                    self.assertIn("-C cmake/TestBuild.cmake", line)
                    self.assertNotRegex(line, r"-DMIRVANE_")
                for name in REMOTE:
                    self.assertNotIn(name, text)


if __name__ == "__main__":
    unittest.main()
