"""The soak's verdict (bench/soak/report.py) on made-up runs: readings as run.sh writes them and
tallies as driver.py writes them, judged by the report as it runs after a soak."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

REPORT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench", "soak",
                      "report.py")
START_NS = 1_700_000_000 * 10**9
PROGRAM, WEB, NETWORK, COMPANION = 100, 101, 102, 103


def run(seconds=1800, per_second=1.0, program=22.0, web=13.4, warm_mib=0.0, fds=lambda w: 80,
        companion=None, **tallies):
    """A run of `seconds` readings with a side window opened every 1/`per_second` s. The program
    and the shared web process grow by `program` and `web` KiB per window opened, and both by
    `warm_mib` more over the first 100 windows; `companion` (first, last second) is a process of
    150 MiB that comes and goes; `tallies` replace the driver's. Answers the report's exit status and its text."""
    times = [START_NS / 1e9 + (i + 0.5) / per_second for i in range(int(seconds * per_second))]
    lines = [f"# start {START_NS}"]
    for s in range(seconds + 1):
        w = min(len(times), int(s * per_second))
        warm = warm_mib * 1024 * min(w, 100) / 100
        each = {PROGRAM: 170_000 + program * w + warm, WEB: 280_000 + web * w + warm,
                NETWORK: 15_000}
        if companion and companion[0] <= s <= companion[1]:
            each[COMPANION] = 150 * 1024
        kib = {p: int(v) for p, v in each.items()}
        pairs = ",".join(f"{p}:{v}" for p, v in kib.items())
        lines.append(f"{s * 1000} {sum(kib.values())} {sum(kib.values()) // 2} {fds(w)} 45 "
                     f"{len(kib)} {1 + (COMPANION in kib)} 4 {kib[PROGRAM]} {pairs}")
    driver = {"rounds": len(times), "windows": len(times), "calls": 25 * len(times), "late": [],
              "missing": [], "errors": [], "error_count": 0, "slowest_ms": 40.0,
              "events_sent": 4 * len(times), "events_lost": [], "docs_checked": 3 * len(times),
              "docs_bad": [], "answers_checked": 2 * len(times), "answers_wrong": [],
              "keys_sent": len(times), "keys_received": len(times), "window_times": times,
              **tallies}
    with tempfile.TemporaryDirectory() as tmp:
        samples, tallies = os.path.join(tmp, "samples"), os.path.join(tmp, "driver.json")
        with open(samples, "w") as f:
            f.write("\n".join(lines) + "\n")
        with open(tallies, "w") as f:
            json.dump(driver, f)
        p = subprocess.run([sys.executable, REPORT, samples, tallies], capture_output=True,
                           text=True, timeout=60)
    return p.returncode, p.stdout


class Verdict(unittest.TestCase):
    def judged(self, missed, **run_args):
        """That the run passes (`missed` None) or fails naming `missed` in its verdict."""
        status, text = run(**run_args)
        verdict = text.strip().splitlines()[-1]
        if missed is None:
            self.assertEqual((status, verdict), (0, "soak: targets met"), text)
        else:
            self.assertEqual(status, 1, text)
            self.assertIn(missed, verdict, text)

    def test_memory_judged_per_window_after_the_warm_up(self):
        # [what, the run, what the verdict names or None when it passes]
        for what, kwargs, missed in (
            ("the bare engine's own growth", {}, None),
            ("the same at half the pace", {"per_second": 0.5}, None),
            ("much growth in the warm-up only", {"warm_mib": 40}, None),
            ("a companion process that comes and goes", {"companion": (1200, 1260)}, None),
            ("the program keeps 10 KiB a window more", {"program": 32}, "memory growth (the program)"),
            ("the same at half the pace", {"program": 32, "per_second": 0.5},
             "memory growth (the program)"),
            ("the web process keeps 10 KiB a window more", {"web": 23.4},
             "memory growth (web engine)"),
            ("too few windows after the warm-up", {"per_second": 0.25},
             "memory growth (too few windows to judge)"),
            ("a descriptor every 50 windows", {"fds": lambda w: 80 + w // 50}, "open descriptors"),
        ):
            with self.subTest(what, **{k: str(v) for k, v in kwargs.items()}):
                self.judged(missed, **kwargs)

    def test_a_short_run_judges_all_but_memory(self):
        # The test layer's minute: start-up outweighs memory there, but a descriptor leaked every
        # few rounds, or anything lost, still shows.
        for what, kwargs, missed in (
            ("much growth", {"program": 200, "web": 200}, None),
            ("a descriptor every 5 windows", {"fds": lambda w: 80 + w // 5}, "open descriptors"),
            ("a reply that never came", {"missing": ["load_notes"]}, "replies"),
            ("an event lost", {"events_lost": ["soak-ping to notepad in round 3"]}, "losses"),
            ("a key lost", {"keys_received": 59}, "losses"),
        ):
            with self.subTest(what):
                self.judged(missed, seconds=60, **kwargs)


if __name__ == "__main__":
    unittest.main()
