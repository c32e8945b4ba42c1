"""The day's program (day.Program) ends what each start left, and that alone: by the time it ends
them, a pid it saw may have gone to another's process, within a couple of minutes on a busy
machine. No display: the program here is a shell script that leaves a process behind."""

import os
import shutil
import signal
import tempfile
import unittest

import day
from mirvane_e2e import children, poll, process_running


class _Sound:
    address = "unix:/nonexistent"  # all day.Program reads of its sound server


class WhatAStartLeft(unittest.TestCase):
    def setUp(self):
        folder = tempfile.mkdtemp(prefix="mirvane-day-program-")
        self.addCleanup(shutil.rmtree, folder, True)
        # Its child outlives it, as a web process on its way out may.
        path = os.path.join(folder, "program")
        with open(path, "w") as f:
            f.write("#!/bin/sh\nsleep 600 &\nexec sleep 600\n")
        os.chmod(path, 0o755)
        self.program = day.Program(path, os.path.join(folder, "home"), os.path.join(folder, "log"), _Sound())
        self.program.start()
        self.addCleanup(self.program.stop)
        self.left = poll(lambda: next(iter(children(self.program.proc.pid)), None), what="the program's child")
        poll(lambda: self.program.running() and self.left in self.program.seen, what="its child seen")

    def test_the_process_it_left_ends_with_it(self):
        self.program.stop()
        self.assertIsNotNone(self.program.proc.returncode)
        poll(lambda: not process_running(self.left), what="the child it left ended")

    def test_another_process_at_a_pid_it_saw_is_left_running(self):
        # The child stands for the process that got the pid after the one seen there had gone.
        self.program.seen[self.left] -= 1
        self.program.stop()
        self.assertTrue(process_running(self.left), "a process the day did not start was killed")
        os.kill(self.left, signal.SIGKILL)


if __name__ == "__main__":
    unittest.main()
