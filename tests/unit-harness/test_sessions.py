"""The queue of the sessions that run the desktop and end-to-end tests side by side
(tests/harness/sessions.py), and one real run of it over stand-in sessions; no display."""

import json
import os
import stat
import subprocess
import sys
import tempfile
import unittest

import sessions


def gtest(program, case):
    return {"name": f"desktop.{program}.{case}", "command": [f"/b/{program}", f"--gtest_filter={case}"],
            "cwd": "/", "env": [], "timeout": 60, "skip": []}


def suite(name):
    return {"name": name, "command": [sys.executable, "-m", "unittest"], "cwd": "/", "env": [],
            "timeout": 60, "skip": []}


class Queue(unittest.TestCase):
    def test_a_programs_cases_stay_together_and_the_longest_goes_first(self):
        tests = [gtest("shell", "A"), suite("e2e.short"), gtest("clip", "X"), gtest("shell", "B"),
                 suite("e2e.long"), suite("e2e.new")]
        times = {"desktop.shell.A": 5, "desktop.shell.B": 6, "desktop.clip.X": 1,
                 "e2e.short": 3, "e2e.long": 90}
        got = [[t["name"] for t in b] for b in sessions.batches(tests, times)]
        # Two cases of one program share its data folder: never in two sessions at once. A
        # suite not timed yet counts as long, so it is not the one left for last.
        self.assertEqual(got, [["e2e.long"], ["e2e.new"], ["desktop.shell.A", "desktop.shell.B"],
                               ["e2e.short"], ["desktop.clip.X"]])


class Run(unittest.TestCase):
    def test_every_test_runs_once_and_a_failure_is_told_with_its_output(self):
        with tempfile.TemporaryDirectory() as d:
            # A stand-in for session.sh: runs its command as a session would, with no display.
            harness = os.path.join(d, "harness")
            os.mkdir(harness)
            fake = os.path.join(harness, "session.sh")
            with open(fake, "w") as f:
                f.write('#!/bin/sh\nexec "$@"\n')
            os.chmod(fake, stat.S_IRWXU)
            runner = os.path.join(harness, "sessions.py")
            with open(sessions.__file__) as src, open(runner, "w") as dst:
                dst.write(src.read())
            queue = [[{"name": f"e2e.t{i}", "command": ["sh", "-c", f"echo out{i}; exit {int(i == 3)}"],
                       "cwd": d, "env": [], "timeout": 30, "skip": []}] for i in range(6)]
            qd = os.path.join(d, "q")
            os.mkdir(qd)
            with open(os.path.join(qd, "queue.json"), "w") as f:
                json.dump(queue, f)
            workers = [subprocess.Popen([sys.executable, runner, d, "x", "--worker", qd,
                                         "--session-no", str(n)], stdout=subprocess.DEVNULL)
                       for n in (1, 2, 3)]
            self.assertEqual([w.wait(timeout=60) for w in workers], [0, 0, 0])
            with open(os.path.join(qd, "results")) as f:
                results = [json.loads(line) for line in f]
            self.assertEqual(sorted(r["name"] for r in results), [f"e2e.t{i}" for i in range(6)])
            self.assertEqual({r["name"] for r in results if r["status"] == "Failed"}, {"e2e.t3"})
            with open([r["log"] for r in results if r["name"] == "e2e.t3"][0]) as f:
                self.assertEqual(f.read(), "out3\n")


if __name__ == "__main__":
    unittest.main()
