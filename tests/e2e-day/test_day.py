"""The day of a user (day.py) on the real program file: MIRVANE_BINARY, the test build under CTest;
scripts/test.sh runs it on the release build too, and bench/day for half an hour on each.
MIRVANE_DAY_SECONDS sets the day's length (default 0: one round, some two to four minutes)."""

import os
import shutil
import tempfile
import unittest

import day


class ADay(unittest.TestCase):
    def test_a_day_of_a_user_ends_with_nothing_lost(self):
        folder = tempfile.mkdtemp(prefix="mirvane-day-")
        try:
            day.Day(os.environ["MIRVANE_BINARY"], folder, os.environ.get("MIRVANE_OBSERVER")).run(
                float(os.environ.get("MIRVANE_DAY_SECONDS", "0")))
        except day.DayFailed as e:
            self.fail(f"{e}\n--- the day's files stay in {folder}")
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
