"""The shared pointer path's rule (how long a press waits so that the program counts it as a
click of its own) and its record of presses, shared between processes; no display."""

import json
import os
import subprocess
import sys
import tempfile
import unittest
from unittest import mock

import mirvane_e2e
from mirvane_e2e import DOUBLE_CLICK_MARGIN_S, DoubleClick, Press, PressRecord, press_wait

RULE = DoubleClick(0.4, 5)
NOW = 100.0
M = DOUBLE_CLICK_MARGIN_S


def at(t, screen=(500, 300), inside=(40, 30), window="0x1", button=1, first=None):
    return Press(t, button, screen, window, inside, first)


class Rule(unittest.TestCase):
    def test_wait_over_times_places_buttons_and_windows(self):
        here = at(0)
        # [what, the recent presses, the press to make, the seconds it waits]
        for what, recent, press, wait in (
            ("nothing pressed before", [], here, 0),
            ("0.1 s after a press at that point", [at(NOW - 0.1)], here, 0.3 + M),
            ("the double-click time and the margin after it", [at(NOW - 0.4 - M)], here, 0),
            ("0.5 s after it", [at(NOW - 0.5)], here, 0),
            ("the distance away on both axes", [at(NOW - 0.1)], at(0, (505, 295), (45, 25)), 0.3 + M),
            ("one pixel further", [at(NOW - 0.1)], at(0, (506, 300), (46, 30)), 0),
            ("another button", [at(NOW - 0.1)], at(0, button=3), 0),
            ("its window moved: far on the screen, the same point in it", [at(NOW - 0.1)],
             at(0, screen=(900, 700)), 0.3 + M),
            ("far in another window that lies there now", [at(NOW - 0.1)],
             at(0, inside=(400, 20), window="0x2"), 0.3 + M),
            ("far on the screen, that point but of another window", [at(NOW - 0.1)],
             at(0, screen=(900, 700), window="0x2"), 0),
            # The engine counts per view: a click in another window between does not part them.
            ("a press elsewhere between", [at(NOW - 0.2), at(NOW - 0.1, (1200, 50), (30, 30), "0x2")], here, 0.2 + M),
            ("an xdotool chain's press, anywhere", [Press(NOW - 0.1)], here, 0.3 + M),
            ("a press in a window whose place was not known", [at(NOW - 0.1, window=None, inside=None)],
             at(0, screen=(900, 700)), 0.3 + M),
            ("0.5 s after a double click whose first press came 0.1 s before its second",
             [at(NOW - 0.5, first=NOW - 0.6)], here, 0.2 + M),
            ("a note from before the clock started again (a reboot)", [at(NOW + 50)], here, 0),
        ):
            with self.subTest(what):
                self.assertAlmostEqual(press_wait(recent, press, RULE, NOW), wait, places=6)

    def test_no_wait_when_the_desktop_has_no_double_clicks(self):
        self.assertEqual(press_wait([at(NOW - 0.01)], at(0), DoubleClick(0, 5), NOW), 0)


class Record(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="mirvane-presses-")
        self.path = os.path.join(self.folder, "presses")

    def tearDown(self):
        for name in os.listdir(self.folder):
            os.unlink(os.path.join(self.folder, name))
        os.rmdir(self.folder)

    def test_a_press_noted_by_another_process_is_seen_here_and_old_ones_drop(self):
        script = ("import sys, mirvane_e2e as m\n"
                  "with m.PressRecord(sys.argv[1]) as r:\n"
                  "    r.add(m.Press(float(sys.argv[2]), 1, (5, 6), '0x9', (1, 2)))\n")
        for t in (NOW - PressRecord.KEEP_S - 1, NOW):
            subprocess.run([sys.executable, "-c", script, self.path, str(t)], check=True, timeout=60)
        with PressRecord(self.path) as record:
            self.assertEqual(record.presses, [Press(NOW, 1, (5, 6), "0x9", (1, 2))])

    def test_a_torn_note_counts_as_a_press_anywhere_just_now(self):
        with open(self.path, "w") as f:
            f.write(json.dumps([{"time": 1.0, "button": 1}])[:9])
        with PressRecord(self.path) as record:
            (torn,) = record.presses
        self.assertGreater(press_wait([torn], at(0), RULE, torn.time), RULE.time)


class XdotoolChains(unittest.TestCase):
    """Chains run through the harness's xdotool that press a button wait as a press anywhere."""

    def test_chains_that_press_wait_and_others_do_not(self):
        chained = []
        fake = mock.Mock(chain=lambda run, several: chained.append(several) or run())
        done = subprocess.CompletedProcess([], 0, "", "")
        with mock.patch.object(mirvane_e2e, "_pointer", fake), \
                mock.patch.object(mirvane_e2e.subprocess, "run", return_value=done):
            for args, several in ((("mousemove", 1, 2, "click", 1), False),
                                  (("mousedown", 1), False),
                                  (("click", "--repeat", 2, 1), True),
                                  (("mousemove", 1, 2, "click", 1, "sleep", 0.1, "click", 1), True),
                                  (("key", "ctrl+a"), None),
                                  (("mousemove", 5, 5), None),
                                  (("mouseup", 1), None),
                                  (("type", "click", "mousedown"), None)):
                with self.subTest(args=args):
                    chained.clear()
                    mirvane_e2e.xdotool(*args)
                    self.assertEqual(chained, [several] if several is not None else [])


if __name__ == "__main__":
    unittest.main()
